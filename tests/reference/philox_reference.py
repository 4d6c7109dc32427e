# Known answers for Philox4x64-10 from numpy's implementation, written to
# philox_expected.csv: for each seed and stream, the first 10 draws (64-bit,
# in hex) and numpy's uniform double from each.
#
# Run with a Python that has numpy:  python3 philox_reference.py
# numpy's generator adds 1 to the counter before each block, so a stream
# whose first block has the counter (0, s, 0, 0) starts from s * 2^64 - 1.
import numpy as np

SEEDS = [0, 19961996, 2**64 - 1]
STREAMS = [0, 1, 4999, 2**63 + 12345, 2**64 - 1]
DRAWS = 10

with open("philox_expected.csv", "w") as out:
    out.write("seed,stream,draw,value,uniform\n")
    for seed in SEEDS:
        for stream in STREAMS:
            start = (stream * 2**64 - 1) % 2**256
            raw = np.random.Philox(key=seed, counter=start).random_raw(DRAWS)
            uniform = np.random.Generator(np.random.Philox(key=seed, counter=start)).random(DRAWS)
            for draw in range(DRAWS):
                out.write("%d,%d,%d,%016x,%r\n" % (seed, stream, draw, int(raw[draw]),
                                                  float(uniform[draw])))
