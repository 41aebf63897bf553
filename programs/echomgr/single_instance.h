// Whether another manager serves the device path: the check that runs before a manager starts.
#pragma once

// True when another manager holds the device path: the path's directory lists an entry named
// exactly like the device, and that entry is a live mount, or is something else that has not gone
// within a second (the watchdog of a manager that has just ended removes its path by then). A
// mount that no server answers any more, and a mount point that a watchdog made and left without
// a mount, are leftovers instead: they are removed, and the path counts as free. Ends the process
// with "directory not found" when the directory cannot be read.
bool another_manager_holds_path();
