"""A caller's progress function as the producers' C callback."""

from __future__ import annotations

from typing import Callable, Optional

from ._records import ProgressCallback

#: Called with the percent done (0-100); returning False stops the work.
Progress = Callable[[int], Optional[bool]]


class ProgressRelay:
    """Hands the producer's calls to `progress`. An exception raised there
    stops the producer and is raised again once the export returns."""

    def __init__(self, progress: Optional[Progress]) -> None:
        self._progress = progress
        self.error: Optional[BaseException] = None
        self.callback = ProgressCallback(self._call) if progress else ProgressCallback()

    def _call(self, percent: int, _reserved: int) -> int:
        if self.error is not None or self._progress is None:
            return 0
        try:
            return 0 if self._progress(percent) is False else 1
        except BaseException as error:  # noqa: B036 - raised again after the export
            self.error = error
            return 0

    def raise_error(self) -> None:
        if self.error is not None:
            error, self.error = self.error, None
            raise error
