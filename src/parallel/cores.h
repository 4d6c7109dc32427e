// The processor cores that this process may use.
#ifndef TARNWICK_PARALLEL_CORES_H
#define TARNWICK_PARALLEL_CORES_H

namespace tarnwick {

// From the process's affinity mask, which taskset or a container's cpuset
// narrows (std::thread::hardware_concurrency counts every core of the
// machine); at least 1.  A CPU quota (a cgroup's cpu.max) is not read: a
// process limited to two cores' time on a machine of fifteen is given
// fifteen threads.  The results do not depend on the count, only the speed.
int available_cores();

}  // namespace tarnwick

#endif
