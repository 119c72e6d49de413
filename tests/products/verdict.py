# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""The end of a product test that gathers its failures as it goes: the FAIL or PASS line and the
status, and the work folder removed only when it passed, so that a failure leaves it to look into."""

import pathlib
import shutil


def verdict(failures, work: pathlib.Path, passed: str) -> int:
    """Prints FAILURES and returns 1, WORK kept; or, with none, removes WORK, prints PASSED on the
    PASS line and returns 0."""
    if failures:
        print("FAIL:\n  " + "\n  ".join(failures))
        return 1
    shutil.rmtree(work)
    print(f"PASS: {passed}")
    return 0
