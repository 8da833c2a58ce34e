"""Animated WebP files played into a window on the toolkit's playback thread."""

from __future__ import annotations

import threading
import time
import weakref
from types import TracebackType
from typing import Callable, Optional, Sequence, Type

from ._library import load
from ._messages import result_error
from ._paths import PathLike, check_input, wide
from ._records import ProgressCallback
from .errors import SettingsError

#: Called on the playback thread before each frame with the frame's place in
#: its pass (1-100); returning False ends playback once that frame's time is over.
FrameCallback = Callable[[int], Optional[bool]]

_WAIT_OBJECT_0 = 0
# How long wait() lets go of its lock at a time, so that stop() from another
# thread and Ctrl-C get their turn.
_WAIT_SLICE_MS = 100
_MAX_SIDE = 16383


class _Session:
    """What a playback holds, apart from the Playback object, so that a
    finalizer can stop it: the handle, the file name and the C callback the
    toolkit keeps using until the handle is stopped."""

    def __init__(self, name: str, wide_name: bytes, window_name: str, callback: Optional[FrameCallback]) -> None:
        self.name = name
        self.wide_name = wide_name
        self.window_name = window_name
        self.callback = callback
        self.c_callback = ProgressCallback(self._call)
        self.handle = None  # the PlayerHandle pointer until it is stopped
        self.lock = threading.Lock()
        self.thread_ident: Optional[int] = None  # the playback thread's
        self.start_code = 0
        self.error: Optional[BaseException] = None

    def _call(self, percent: int, _reserved: int) -> int:
        self.thread_ident = threading.get_ident()
        if percent < 0:
            # The playback could not start; the toolkit ignores the result.
            self.start_code = percent
            return 0
        if self.callback is None or self.error is not None:
            return 1 if self.error is None else 0
        try:
            return 0 if self.callback(percent) is False else 1
        except BaseException as error:  # noqa: B036 - raised again by stop()
            self.error = error
            return 0

    def ended(self) -> bool:
        """True once the playback thread has ended (the handle may still be to stop)."""
        return self.handle is None or load().WaitForSingleObject(self.handle.contents.thread, 0) == _WAIT_OBJECT_0

    def on_playback_thread(self) -> bool:
        # Only while the handle lives: a later thread may get the same ident.
        return self.handle is not None and threading.get_ident() == self.thread_ident

    def refuse_on_playback_thread(self, action: str) -> None:
        # Before the lock: a stop on another thread holds it while it waits for this one.
        if self.on_playback_thread():
            raise RuntimeError(f"a playback's callback cannot {action} it (that waits for the callback's own "
                               "thread); return False from the callback instead")

    def stop(self) -> None:
        self.refuse_on_playback_thread("stop")
        with self.lock:
            if self.handle is None:
                return
            load().WebP_StopAnimFile(self.handle)
            self.handle = None

    def raise_error(self) -> None:
        error, self.error = self.error, None
        if error is not None:
            raise error
        if self.start_code:
            code, self.start_code = self.start_code, 0
            raise result_error("WebP_PlayAnimFile", code, input=self.name, output=self.window_name)


def _stop_forgotten(session: _Session) -> None:
    """A Playback collected, or alive at exit, is stopped. One collected on
    its own playback thread is stopped from another, since the stop waits for
    that thread."""
    if session.on_playback_thread():
        threading.Thread(target=session.stop, name="kestrin playback stop").start()
    else:
        session.stop()


class Playback:
    """An animation playing (see play()); stop() it, or use it in a ``with``
    block. Forgotten, it stops when it is collected.

    Example::

        with kestrin.play("clip.webp", window_id) as playback:
            time.sleep(3)
    """

    def __init__(self, session: _Session) -> None:
        self._session = session
        self._finalizer = weakref.finalize(self, _stop_forgotten, session)

    @property
    def playing(self) -> bool:
        """True until the playback has ended: stopped, or ended by itself
        (the callback returned False, or nothing more could be shown)."""
        if self._session.on_playback_thread():
            return True  # it is running the callback
        with self._session.lock:
            return not self._session.ended()

    def stop(self) -> None:
        """Stops the playback (the frame on show keeps its time) and releases
        it; calling it again does nothing. Raises what the callback raised,
        and the start-up failure of a playback that failed after play()
        returned. Not from the callback: return False there.

        Example::

            playback = kestrin.play("clip.webp", window_id)
            playback.stop()
        """
        self._session.stop()
        self._finalizer.detach()
        self._session.raise_error()

    def wait(self, timeout: Optional[float] = None) -> bool:
        """Waits until the playback ends by itself (the callback returned
        False), at most `timeout` seconds (None: no limit). True when it has
        ended; it is then stopped as by stop().

        Example::

            kestrin.play("clip.webp", window_id, callback=lambda percent: percent < 100).wait()
        """
        self._session.refuse_on_playback_thread("wait for")
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            with self._session.lock:
                handle = self._session.handle
                if handle is None:
                    break
                left_ms = _WAIT_SLICE_MS if deadline is None else max(0, int((deadline - time.monotonic()) * 1000))
                if load().WaitForSingleObject(handle.contents.thread, min(left_ms, _WAIT_SLICE_MS)) == _WAIT_OBJECT_0:
                    break
            if deadline is not None and time.monotonic() >= deadline:
                return False
        self.stop()
        return True

    def __enter__(self) -> Playback:
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.stop()


def _draw_size(size: Optional[Sequence[int]]) -> tuple[int, int]:
    if size is None:
        return 0, 0
    values = list(size)
    if len(values) != 2 or not all(isinstance(v, int) and not isinstance(v, bool) and 1 <= v <= _MAX_SIDE
                                   for v in values):
        raise SettingsError(f"size={size!r} is not (width, height) of 1 to {_MAX_SIDE} pixels")
    return values[0], values[1]


def play(path: PathLike, window: Optional[int] = None, *, size: Optional[Sequence[int]] = None,
         callback: Optional[FrameCallback] = None) -> Playback:
    """Plays an animated WebP into an X window (its id; None draws on the
    screen itself) on a thread of the toolkit's, pass after pass from the
    first frame (the file's loop count is not applied), until stopped. Frames
    are drawn at the window's top-left corner at the canvas size, or
    stretched to ``size`` (width, height). ``callback`` is called on the
    playback thread before each frame with its place in the pass (1-100);
    returning False ends playback once that frame's time is over. One
    animation plays at a time in a process; the window must outlive the
    playback.

    Example::

        with kestrin.play("clip.webp", window_id, size=(320, 240)) as playback:
            time.sleep(5)
    """
    name = check_input(path)
    width, height = _draw_size(size)
    if window is not None and (isinstance(window, bool) or not isinstance(window, int) or window < 0):
        raise SettingsError(f"window={window!r} is not an X window id")
    window_name = "the screen" if not window else f"window 0x{window:x}"
    session = _Session(name, wide(path), window_name, callback)
    handle = load().WebP_PlayAnimFile(session.wide_name, window or None, width, height, session.c_callback)
    if not handle:
        # The toolkit told the callback why, or nothing: then no playback could start.
        raise result_error("WebP_PlayAnimFile", session.start_code, input=name, output=window_name)
    session.handle = handle
    return Playback(session)
