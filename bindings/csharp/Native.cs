// Native.cs: the P/Invoke declarations of tonegate.dll (include/tonegate.h).
//
// Every export uses the C calling convention; booleans are one byte. The DLL is the one of the
// process's bitness: the package carries runtimes/win-x64/native/tonegate.dll and
// runtimes/win-x86/native/tonegate.dll; Library.Load or TONEGATE_LIBRARY chooses another.
// Exports marked [64-bit] or [32-bit] exist only in that build (Library.HasExport tells);
// calling a missing one throws EntryPointNotFoundException.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Tonegate
{
    // GetDriverEvents bits: (DriverEvent)Native.GetDriverEvents(), or Driver.Events().
    [Flags]
    public enum DriverEvent
    {
        None = 0,
        ResetRequest = 0x01,        // Finish, Initialize, Prepare again (Driver.Reset)
        ResyncRequest = 0x02,       // it lost samples or the clock jumped
        LatenciesChanged = 0x04,    // RefreshLatencies
        BufferSizeChange = 0x08,    // as for a reset request
        SampleRateChanged = 0x10,   // GetDriverReportedSampleRate has the new rate
        Overload = 0x20,            // it missed a period
        SwitchWithoutStream = 0x40, // a buffer switch while no stream was prepared (ignored)
    }

    public static class Result
    {
        public const int Ok = 0;
        public const int NotPresent = -1000;        // ASE_NotPresent: no driver loaded
        public const int InvalidParameter = -998;   // ASE_InvalidParameter
        public const int NoMemory = -994;           // ASE_NoMemory
        public const int CaptureReplaced = 1;        // QueueCaptureBuffer replaced a queued buffer capture had not reached
        public const int DriverStuck = -999;        // ASE_HWMalfunction: the driver's thread is stuck in a switch
        public const int DriverListNullBuffer = -5001;
        public const int DriverListNoEntry = -5003;
    }

    // ASIOChannelInfo: set Channel and IsInput, the call fills the rest.
    [StructLayout(LayoutKind.Sequential, Pack = 4, CharSet = CharSet.Ansi)]
    public struct ChannelInfo
    {
        public int Channel;
        public int IsInput;
        public int IsActive;
        public int ChannelGroup;
        public int Type;  // an ASIO sample type: 18 = Int32LSB, 16 = Int16LSB, 19 = Float32LSB...
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 32)]
        public string Name;
    }

    // One entry of the batch calls [32-bit].
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct BuffEntry
    {
        public IntPtr Buffer;
        public int Len;
        public int Port;
    }

    public static class Native
    {
        // The name every declaration binds: tonegate.dll on Windows (libtonegate.so natively).
        public const string Dll = "tonegate";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        // Driver list. name: a buffer of at least 32 bytes (new StringBuilder(32)).
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int getAsioDriverCount();
        [DllImport(Dll, CallingConvention = Cdecl, CharSet = CharSet.Ansi)] public static extern int getAsioDriverName(int index, StringBuilder name);
        [DllImport(Dll, CallingConvention = Cdecl, CharSet = CharSet.Ansi)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool loadAsioDriver(string name);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void releaseAsioDriver();

        // Host lifecycle and queries.
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int Initialize();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int SetSampleRate(double rate);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int Finish();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetInputChannelCount();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetOutputChannelCount();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetBufferSizeMin();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetBufferSizeMax();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetBufferSizePreferred();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern double GetCurrentSampleRate();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetInputLatency();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetOutputLatency();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ASIOControlPanel();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ASIOGetChannelInfo(ref ChannelInfo info);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetCurrentSampleRateInt(); // [64-bit]

        // Stream preparation.
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int Prepare();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetDriverEvents();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern double GetDriverReportedSampleRate();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern long GetSwitchCount();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int RefreshLatencies();

        // Ports: raw bytes of one channel in the driver's sample format. The library copies
        // playback data; a capture buffer must stay pinned until its port is idle (allocate it
        // with Marshal.AllocHGlobal, or pin a byte[] with GCHandle.Alloc(..., Pinned)).
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int SetPlayBuffer(byte[] data, int length, int port);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int SetCaptureBuffer(IntPtr buffer, int length, int port);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void StartPlayback();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void StartCapture();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void StopPlayback();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void StopCapture();
        [DllImport(Dll, CallingConvention = Cdecl)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool IsCaptureRunning();
        [DllImport(Dll, CallingConvention = Cdecl)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool IsPortPlaybackRunning(int port);
        [DllImport(Dll, CallingConvention = Cdecl)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool IsPortCaptureRunning(int port);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int QueueCaptureBuffer(IntPtr buffer, int length, int port);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetCaptureProgress(int port, out int framesInCurrent);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern long GetCaptureOverrun(int port);
        [DllImport(Dll, CallingConvention = Cdecl)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool IsPlaybackRunning(); // [64-bit]

        // Batch calls: several ports in one call, then the direction is started. [32-bit]
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int PlayBuff(BuffEntry[] entries, int count); // [32-bit]
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int CaptureBuff(BuffEntry[] entries, int count); // [32-bit]

        // Card.
        [DllImport(Dll, CallingConvention = Cdecl)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool IsKvcardInsert();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int GetProductNum(); // [64-bit]
        [DllImport(Dll, CallingConvention = Cdecl, CharSet = CharSet.Ansi)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool GetManufacturerName(StringBuilder buffer, int length); // [64-bit]
        [DllImport(Dll, CallingConvention = Cdecl, CharSet = CharSet.Ansi)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool GetProductName(StringBuilder buffer, int length); // [64-bit]
        [DllImport(Dll, CallingConvention = Cdecl, CharSet = CharSet.Ansi)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool GetProductSerial(StringBuilder buffer, int length); // [64-bit]
        [DllImport(Dll, CallingConvention = Cdecl, CharSet = CharSet.Ansi)] [return: MarshalAs(UnmanagedType.U1)] public static extern bool GetProductVersion(StringBuilder buffer); // [64-bit] at least 6 bytes
    }
}
