// Sleeping for a number of milliseconds.
#pragma once

// Suspend the calling thread for at least the given milliseconds, never less, also when a
// signal interrupts the sleep. A cancellation point.
void delay(unsigned milliseconds);
