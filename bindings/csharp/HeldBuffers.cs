// HeldBuffers.cs: capture memory that a stuck driver may still write, kept and never freed.
//
// A stop whose bounded wait ran out (the driver's thread held inside a buffer switch) returns
// with the port still in the switch's hands, and IsPortCaptureRunning answers 1 for it until
// the switch lets go. The unmanaged buffers such a port was given stay here, counted, until
// their port answers 0 again; only then are they freed.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;

namespace Tonegate
{
    public static class HeldBuffers
    {
        sealed class Held
        {
            public int Port;
            public IntPtr[] Buffers;
            public long Bytes;
        }

        static readonly object gate = new object();
        static readonly List<Held> held = new List<Held>();

        // Buffers kept because a stuck driver may still write them, and their bytes.
        public static int Count { get { lock (gate) return held.Sum(h => h.Buffers.Length); } }
        public static long Bytes { get { lock (gate) return held.Sum(h => h.Bytes); } }

        // Frees the buffers of capture `port` (each `bytes` long), or keeps them when the port
        // still answers 1; returns whether it kept them.
        internal static bool FreeOrHold(int port, IntPtr[] buffers, long bytes)
        {
            IntPtr[] live = buffers.Where(b => b != IntPtr.Zero).ToArray();
            if (Native.IsPortCaptureRunning(port))
            {
                lock (gate) held.Add(new Held { Port = port, Buffers = live, Bytes = bytes * live.Length });
                return true;
            }
            foreach (IntPtr buffer in live) Marshal.FreeHGlobal(buffer);
            return false;
        }

        // Frees the kept buffers whose ports answer 0 again.
        internal static void Sweep()
        {
            lock (gate)
                held.RemoveAll(h =>
                {
                    if (Native.IsPortCaptureRunning(h.Port)) return false;
                    foreach (IntPtr buffer in h.Buffers) Marshal.FreeHGlobal(buffer);
                    return true;
                });
        }

        internal static TonegateException StuckDriver(IEnumerable<int> ports)
        {
            return new TonegateException("StopCapture", Result.DriverStuck,
                "the driver's thread is stuck inside a buffer switch: the capture buffers of input " +
                string.Join(", ", ports) + " are kept alive (" + Count + " buffers, " + Bytes + " bytes kept) until their ports are idle");
        }
    }
}
