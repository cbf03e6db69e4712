"""python -m tonegate [NAME]: lists the drivers; with a name, shows what that driver reports."""
import sys

import tonegate


def main(argv):
    print("library:", tonegate.library_path())
    names = tonegate.drivers()
    for index, name in enumerate(names):
        print(index, name)
    if len(argv) < 2:
        return 0
    with tonegate.Driver(argv[1]) as driver:
        print("%d inputs, %d outputs, %d frames per buffer (%d to %d), %.0f Hz, latencies "
              "%d in, %d out" % (len(driver.inputs), len(driver.outputs), driver.buffer_size,
                                 driver.buffer_sizes.min, driver.buffer_sizes.max,
                                 driver.sample_rate, driver.input_latency,
                                 driver.output_latency))
        for channel in driver.outputs + driver.inputs:
            print("input " if channel.is_input else "output", channel.index, channel.name,
                  channel.type_name, "group", channel.group)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
