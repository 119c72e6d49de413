# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Korvalen developers
"""Wine's own failed starts, shared by every test that runs a Windows program under Wine.

Under load Wine now and then fails to start a process: its host process ends with a status of its
own, having run nothing. Each caller says by evidence which of its ends is such a failure (see
starting); only that end is made again, at most WINE_RESTARTS times, each time said so. Every other
end is the program's answer, which the caller judges. count_to(FILE) appends to FILE, when the test
process ends, a line "FAILURES RESTARTS": Wine's failures to start a process that it saw, and the
starts it made again after them.
"""

import atexit

# How many times a call is made again after Wine failed to start it.
WINE_RESTARTS = 3


class Tally:
    """Wine's failures to start a process, and the starts made again after them; a failure that a
    test of the harness asked to be faked is counted as faked, not here."""

    def __init__(self):
        self.failures = 0
        self.restarts = 0


TALLY = Tally()


def starting(launch, failure, what, fakes=(), gave_up=AssertionError):
    """Calls launch(fake) until Wine starts what it asks for, at most 1 + WINE_RESTARTS times;
    gives (the last call's result, the number of calls).

    failure(result) is why the call's end was Wine's failed start, or None when the call gave an
    answer. The n-th call is given fakes[n - 1], or None past their end. When every call failed,
    raises gave_up with the last reason; what names what Wine was asked to start."""
    for number in range(1, WINE_RESTARTS + 2):
        fake = fakes[number - 1] if number <= len(fakes) else None
        result = launch(fake)
        why = failure(result)
        if why is None:
            return result, number
        if fake is None:
            TALLY.failures += 1
        if number > WINE_RESTARTS:
            raise gave_up(f"Wine could not start {what} {number} times; the last time {why}")
        if fake is None:
            TALLY.restarts += 1
        print(f"\n  Wine could not start {what} ({'faked: ' if fake else ''}{why}): starting it"
              " again", end=" ... ", flush=True)
    raise AssertionError("unreachable")


def count_to(path):
    """Appends this process's "FAILURES RESTARTS" line to path when it ends."""
    def count():
        with open(path, "a", encoding="ascii") as tally:
            tally.write(f"{TALLY.failures} {TALLY.restarts}\n")
    atexit.register(count)
