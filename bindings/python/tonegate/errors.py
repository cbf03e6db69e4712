"""Exceptions that carry the library's result code and its ASIO name."""

RESULT_NAMES = {
    0: "ASE_OK",
    1: "TONEGATE_CAPTURE_REPLACED",
    0x3F4847A0: "ASE_SUCCESS",
    -1000: "ASE_NotPresent",
    -999: "ASE_HWMalfunction",
    -998: "ASE_InvalidParameter",
    -997: "ASE_InvalidMode",
    -996: "ASE_SPNotAdvancing",
    -995: "ASE_NoClock",
    -994: "ASE_NoMemory",
    -5001: "TONEGATE_DRIVER_LIST_NULL_BUFFER",
    -5003: "TONEGATE_DRIVER_LIST_NO_ENTRY",
}


def result_name(code):
    """"ASE_NoClock" for -995; a code of the driver's own is named by its number."""
    return RESULT_NAMES.get(code, "result %d" % code)


class TonegateError(Exception):
    """A call of the library failed: `call` is the export, `code` its result, `name` the
    result's ASIO name ("ASE_HWMalfunction")."""

    def __init__(self, call, code, detail=None):
        self.call = call
        self.code = code
        self.name = result_name(code)
        self.detail = detail
        text = "%s: %s (%d)" % (call, self.name, code)
        super().__init__(text + ": " + detail if detail else text)


class DriverLoadError(TonegateError):
    """loadAsioDriver refused the name: no such driver, or its COM object could not be
    created. Carries ASE_NotPresent: no driver is loaded."""

    def __init__(self, name, reason=None):
        super().__init__("loadAsioDriver", -1000, "cannot load the driver %r%s"
                         % (name, ": " + reason if reason else ""))
        self.driver = name


class DriverChanged(Exception):
    """Driver.reset() brought the driver back with other channels: `before` and `after` are
    lists of (is_input, index, name, type)."""

    def __init__(self, before, after):
        self.before, self.after = before, after
        changed = [b for b in before if b not in after] + [a for a in after if a not in before]
        super().__init__("the driver came back from its reset with other channels (%d inputs "
                         "and outputs before, %d after; %s)"
                         % (len(before), len(after), ", ".join(
                             "%s %d %r type %d" % ("input" if c[0] else "output", c[1], c[2],
                                                   c[3]) for c in changed[:4])))


class StreamStalled(TonegateError, TimeoutError):
    """The stream did not finish in time: the driver stopped switching buffers (or never
    started). Carries ASE_SPNotAdvancing."""

    def __init__(self, call, detail):
        super().__init__(call, -996, detail)


def check(call, code):
    """Raises TonegateError for any result but 0; returns 0."""
    if code != 0:
        raise TonegateError(call, code)
    return code
