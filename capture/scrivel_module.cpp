// The capture library keeps one capture state per process; its interface comes with the capture work.
