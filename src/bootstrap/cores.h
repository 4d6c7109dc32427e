// The processor cores that this process may use.
#ifndef TARNWICK_BOOTSTRAP_CORES_H
#define TARNWICK_BOOTSTRAP_CORES_H

// From the process's affinity mask, which a CPU quota or taskset narrows
// (std::thread::hardware_concurrency counts every core of the machine);
// at least 1.
int available_cores();

#endif
