// DriverNames.cs: driver names as users type them. The library lists a name in a 32-byte form
// (a name of 32 bytes or more as its first 28 bytes and "...") and loads a driver by exactly
// that form; a name given to Driver is matched as tonegate-cli matches it: as listed, then in
// its 32-byte form, first exactly and then in any case.
using System;
using System.Text;

namespace Tonegate
{
    public static class DriverNames
    {
        public const int FormBytes = 32;

        // The 32-byte form of a name (counted in the system's ANSI bytes).
        public static string Form(string name)
        {
            if (name == null) throw new ArgumentNullException("name");
            Encoding ansi = Encoding.Default;
            byte[] raw = ansi.GetBytes(name);
            return raw.Length < FormBytes ? name : ansi.GetString(raw, 0, FormBytes - 4) + "...";
        }

        // The listed name that `requested` matches, or its 32-byte form when none does.
        public static string Resolve(string requested, string[] listed)
        {
            if (requested == null) throw new ArgumentNullException("requested");
            foreach (StringComparison comparison in new[] { StringComparison.Ordinal, StringComparison.OrdinalIgnoreCase })
                foreach (string candidate in new[] { requested, Form(requested) })
                    foreach (string name in listed)
                        if (string.Equals(name, candidate, comparison)) return name;
            return Form(requested);
        }
    }
}
