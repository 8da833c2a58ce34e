// GDI+ sessions: filled in by the GDI+ stand-in.
