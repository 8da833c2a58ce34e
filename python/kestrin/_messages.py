"""Result codes in words, from the table file the kestrin tool is built from."""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from ._paths import write_failure_reason
from .errors import KestrinError, MissingFileError, SettingsError

_ROW = re.compile(r"^\s*(-?\d+)\s*\|\s*([a-z]+)\s*\|\s*([a-z,]*)\s*\|\s*(.+)$")
_SUBJECT_NAMES = {"settings": "encoder settings", "toolkit": "toolkit"}


@dataclass(frozen=True)
class CodeWords:
    subject: str  # input, second, output, settings or toolkit
    cause: str
    write: bool  # the file system may tell more about the output
    missing: bool  # the cause is a file that does not exist


def _read_tables(path: Path) -> dict[str, dict[int, CodeWords]]:
    tables: dict[str, dict[int, CodeWords]] = {}
    current: Optional[dict[int, CodeWords]] = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line.startswith("table "):
            current = tables.setdefault(line.split()[2], {})
            continue
        if line.startswith("also ") and current is not None:
            # Another call with the same codes.
            tables[line.split()[2]] = current
            continue
        row = _ROW.match(line)
        if row is None or current is None:
            raise ImportError(f"{path}:{number}: cannot read the line: {line}")
        flags = set(filter(None, row.group(3).split(",")))
        current[int(row.group(1))] = CodeWords(row.group(2), row.group(4).strip(), "write" in flags,
                                               "missing" in flags)
    return tables


TABLES = _read_tables(Path(__file__).with_name("result_messages.txt"))


def result_error(call: str, code: int, input: str = "", second: str = "", output: str = "") -> KestrinError:
    """The exception for a failed export: "<file>: <cause>". A code the table
    does not hold is named with the call, so nobody sees a bare number."""
    words = TABLES.get(call, {}).get(code)
    if words is None:
        return KestrinError(f"{input}: {call} failed with result {code}, which it does not document",
                            code=code, call=call)
    names = {"input": input, "second": second, "output": output}
    subject = names.get(words.subject) or _SUBJECT_NAMES.get(words.subject, words.subject)
    message = f"{subject}: {words.cause}"
    if words.write:
        reason = write_failure_reason(output)
        if reason:
            message += f" ({reason})"
    if words.missing:
        return MissingFileError(message, filename=subject, code=code, call=call)
    if words.subject == "settings":
        return SettingsError(message, code=code, call=call)
    return KestrinError(message, code=code, call=call)
