// TonegateException.cs: a failing call of the library, with its result code and ASIO name.
using System;
using System.Collections.Generic;

namespace Tonegate
{
    public static class ResultNames
    {
        static readonly Dictionary<int, string> names = new Dictionary<int, string>
        {
            { 0, "ASE_OK" },
            { 1, "TONEGATE_CAPTURE_REPLACED" },
            { 0x3F4847A0, "ASE_SUCCESS" },
            { -1000, "ASE_NotPresent" },
            { -999, "ASE_HWMalfunction" },
            { -998, "ASE_InvalidParameter" },
            { -997, "ASE_InvalidMode" },
            { -996, "ASE_SPNotAdvancing" },
            { -995, "ASE_NoClock" },
            { -994, "ASE_NoMemory" },
            { -5001, "TONEGATE_DRIVER_LIST_NULL_BUFFER" },
            { -5003, "TONEGATE_DRIVER_LIST_NO_ENTRY" },
        };

        // "ASE_NoClock" for -995; a code of the driver's own is named by its number.
        public static string Of(int code)
        {
            string name;
            return names.TryGetValue(code, out name) ? name : "result " + code;
        }
    }

    // Call is the export, Code its result, ResultName the result's ASIO name.
    public class TonegateException : Exception
    {
        public string Call { get; private set; }
        public int Code { get; private set; }
        public string ResultName { get; private set; }

        public TonegateException(string call, int code, string detail = null)
            : base(call + ": " + ResultNames.Of(code) + " (" + code + ")" + (detail != null ? ": " + detail : ""))
        {
            Call = call;
            Code = code;
            ResultName = ResultNames.Of(code);
        }

        // Throws for any result but 0.
        public static void Check(string call, int code)
        {
            if (code != 0) throw new TonegateException(call, code);
        }
    }

    // loadAsioDriver refused the name (no such driver, or its COM object could not be created):
    // ASE_NotPresent, no driver is loaded.
    public class DriverLoadException : TonegateException
    {
        public string Driver { get; private set; }

        public DriverLoadException(string driver)
            : base("loadAsioDriver", Result.NotPresent, "cannot load the driver \"" + driver + "\"")
        {
            Driver = driver;
        }
    }

    // A stream did not finish: the driver stopped switching buffers. ASE_SPNotAdvancing.
    public class StreamStalledException : TonegateException
    {
        public StreamStalledException(string call, double seconds)
            : base(call, -996, "no buffer switch for " + seconds.ToString("F1", System.Globalization.CultureInfo.InvariantCulture) + " s: the driver stopped switching buffers")
        {
        }
    }
}
