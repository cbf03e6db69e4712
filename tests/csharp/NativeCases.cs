// NativeCases.cs: the declarations of Native against the header and the library.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using Tonegate;

static partial class BindingTest
{
    static void MarshallingSizes()
    {
        Equal(52, Marshal.SizeOf(typeof(ChannelInfo)), "sizeof ChannelInfo");
        var offsets = new[] { "Channel", "IsInput", "IsActive", "ChannelGroup", "Type", "Name" }
            .Select(f => (int)Marshal.OffsetOf(typeof(ChannelInfo), f));
        Equal("0 4 8 12 16 20", string.Join(" ", offsets), "ChannelInfo offsets");
        Equal(IntPtr.Size + 8, Marshal.SizeOf(typeof(BuffEntry)), "sizeof BuffEntry");
        Equal(IntPtr.Size, (int)Marshal.OffsetOf(typeof(BuffEntry), "Len"), "offset of Len");
        Equal(IntPtr.Size + 4, (int)Marshal.OffsetOf(typeof(BuffEntry), "Port"), "offset of Port");
    }

    static void ExportsOfTheBuild()
    {
        var declared = typeof(Native).GetMethods(BindingFlags.Public | BindingFlags.Static)
            .Where(m => m.IsDefined(typeof(DllImportAttribute), false)).Select(m => m.Name).ToList();
        Dictionary<string, string> exports = HeaderExports();
        Equal(string.Join(",", exports.Keys.OrderBy(n => n, StringComparer.Ordinal)),
              string.Join(",", declared.OrderBy(n => n, StringComparer.Ordinal)), "declared exports");
        foreach (var e in exports)
        {
            bool inBuild = e.Value == "both" || e.Value == profile.ToString();
            Equal(inBuild, Library.HasExport(e.Key), e.Key + " in the " + profile + "-bit build");
        }
        foreach (MethodInfo m in typeof(Native).GetMethods(BindingFlags.Public | BindingFlags.Static))
        {
            var import = (DllImportAttribute)Attribute.GetCustomAttribute(m, typeof(DllImportAttribute));
            if (import == null) continue;
            Equal(CallingConvention.Cdecl, import.CallingConvention, m.Name + "'s calling convention");
            Equal(Native.Dll, import.Value, m.Name + "'s library");
        }
    }

    // One session of the stepped loopback device through Native alone, every export of the
    // build on the way; at the end, the set called is the build's export set.
    static void EveryExportCalled()
    {
        var called = new HashSet<string>();
        Func<string, bool> call = export => called.Add(export);
        var name = new StringBuilder(32);

        call("getAsioDriverCount"); True(Native.getAsioDriverCount() > 10, "the registered drivers");
        call("getAsioDriverName");
        Equal(Result.DriverListNullBuffer, Native.getAsioDriverName(0, null), "a null buffer");
        Equal(Result.DriverListNoEntry, Native.getAsioDriverName(-1, name), "no such entry");
        call("loadAsioDriver"); True(Native.loadAsioDriver("Stepped Loopback"), "loaded");
        call("Initialize"); Equal(0, Native.Initialize(), "Initialize");
        call("SetSampleRate"); Equal(-995, Native.SetSampleRate(12345), "an unsupported rate");
        call("GetInputChannelCount"); Equal(2, Native.GetInputChannelCount(), "inputs");
        call("GetOutputChannelCount"); Equal(2, Native.GetOutputChannelCount(), "outputs");
        call("GetBufferSizeMin"); Equal(64, Native.GetBufferSizeMin(), "min");
        call("GetBufferSizeMax"); Equal(2048, Native.GetBufferSizeMax(), "max");
        call("GetBufferSizePreferred"); Equal(Period, Native.GetBufferSizePreferred(), "preferred");
        call("GetCurrentSampleRate"); Equal(48000.0, Native.GetCurrentSampleRate(), "rate");
        call("ASIOControlPanel"); Equal(0, Native.ASIOControlPanel(), "control panel");
        var info = new ChannelInfo { Channel = 1, IsInput = 1 };
        call("ASIOGetChannelInfo"); Equal(0, Native.ASIOGetChannelInfo(ref info), "channel info");
        Equal("Input 2 18", info.Name + " " + info.Type, "input 1's name and type");
        call("Prepare"); Equal(0, Native.Prepare(), "Prepare");
        call("GetInputLatency"); Equal(256, Native.GetInputLatency(), "input latency");
        call("GetOutputLatency"); Equal(256, Native.GetOutputLatency(), "output latency");
        call("RefreshLatencies"); Equal(0, Native.RefreshLatencies(), "the latencies again");
        call("GetDriverEvents"); Native.GetDriverEvents();
        Equal(0, Native.GetDriverEvents(), "no events since the last poll");
        call("GetDriverReportedSampleRate"); Equal(0.0, Native.GetDriverReportedSampleRate(), "no rate reported yet");

        const int span = Period * 4;
        byte[] data = Enumerable.Range(0, 2 * span).Select(i => (byte)(i * 7 + 3)).ToArray();
        var captured = new byte[3 * span];
        GCHandle pin = GCHandle.Alloc(captured, GCHandleType.Pinned);
        try
        {
            call("SetCaptureBuffer"); Equal(0, Native.SetCaptureBuffer(pin.AddrOfPinnedObject(), captured.Length, 1), "capture");
            call("SetPlayBuffer"); Equal(0, Native.SetPlayBuffer(data, data.Length, 1), "play");
            Equal(Result.InvalidParameter, Native.SetPlayBuffer(data, data.Length, 999), "a port out of range");
            call("StartCapture"); Native.StartCapture();
            call("StartPlayback"); Native.StartPlayback();
            call("IsCaptureRunning"); True(Native.IsCaptureRunning(), "capturing");
            if (profile == 64) { call("IsPlaybackRunning"); True(Native.IsPlaybackRunning(), "playing"); }
            for (int p = 0; p < 3; ++p) SimMachine.Step();
            call("GetSwitchCount"); Equal(3L, Native.GetSwitchCount(), "three switches");
            call("IsPortPlaybackRunning"); True(!Native.IsPortPlaybackRunning(1), "played");
            call("IsPortCaptureRunning"); True(!Native.IsPortCaptureRunning(1), "captured");
            Same(new byte[span].Concat(data).ToArray(), captured, "one period of loopback delay");
        }
        finally
        {
            pin.Free();
        }
        call("StopPlayback"); Native.StopPlayback();
        call("StopCapture"); Native.StopCapture();

        // Gapless capture: two buffers of a period and a half in turn, three periods long.
        var halves = new[] { new byte[span * 3 / 2], new byte[span * 3 / 2] };
        GCHandle[] pins = halves.Select(h => GCHandle.Alloc(h, GCHandleType.Pinned)).ToArray();
        try
        {
            call("QueueCaptureBuffer");
            Equal(0, Native.QueueCaptureBuffer(pins[0].AddrOfPinnedObject(), span * 3 / 2, 0), "armed");
            Equal(0, Native.QueueCaptureBuffer(pins[1].AddrOfPinnedObject(), span * 3 / 2, 0), "queued");
            Equal(Result.CaptureReplaced, Native.QueueCaptureBuffer(pins[1].AddrOfPinnedObject(), span * 3 / 2, 0), "replaced");
            Native.StartCapture();
            SimMachine.Step();
            int frames;
            call("GetCaptureProgress"); Equal(0, Native.GetCaptureProgress(0, out frames), "nothing completed");
            Equal(Period, frames, "a period in the first buffer");
            SimMachine.Step();
            Equal(1, Native.GetCaptureProgress(0, out frames), "the first completed");
            Equal(Period / 2, frames, "the rest of the period in the second");
            call("GetCaptureOverrun"); Equal(0L, Native.GetCaptureOverrun(0), "nothing lost");
            Equal((long)Result.InvalidParameter, Native.GetCaptureOverrun(-1), "a port out of range");
        }
        finally
        {
            Native.StopCapture();
            foreach (GCHandle handle in pins) handle.Free();
        }
        if (profile == 32)
        {
            string log = Path.Combine(Path.GetTempPath(), "tonegate-cs-" + Environment.TickCount);
            Directory.CreateDirectory(log);
            string here = Directory.GetCurrentDirectory();
            Directory.SetCurrentDirectory(log);  // the batch calls append to ./dll.log
            IntPtr tone = Marshal.AllocHGlobal(span), room = Marshal.AllocHGlobal(2 * span);
            try
            {
                Marshal.Copy(Enumerable.Repeat((byte)9, span).ToArray(), 0, tone, span);
                call("CaptureBuff"); Equal(0, Native.CaptureBuff(new[] { new BuffEntry { Buffer = room, Len = 2 * span, Port = 0 } }, 1), "CaptureBuff");
                call("PlayBuff"); Equal(0, Native.PlayBuff(new[] { new BuffEntry { Buffer = tone, Len = span, Port = 0 } }, 1), "PlayBuff");
                SimMachine.Step();
                SimMachine.Step();
                var back = new byte[2 * span];
                Marshal.Copy(room, back, 0, back.Length);
                Same(new byte[span].Concat(Enumerable.Repeat((byte)9, span)).ToArray(), back, "the batch round trip");
                True(File.Exists("dll.log"), "the call log");
            }
            finally
            {
                Directory.SetCurrentDirectory(here);
                Directory.Delete(log, true);
                Marshal.FreeHGlobal(tone);
                Marshal.FreeHGlobal(room);
            }
        }
        call("Finish"); Equal(0, Native.Finish(), "Finish");
        if (profile == 64)
        {
            Equal(0, Native.SetSampleRate(96000), "a supported rate");
            call("GetCurrentSampleRateInt"); Equal(96000, Native.GetCurrentSampleRateInt(), "the rate as an integer");
        }
        call("releaseAsioDriver"); Native.releaseAsioDriver();
        Equal(Result.NotPresent, Native.Initialize(), "no driver after release");

        call("IsKvcardInsert"); True(!Native.IsKvcardInsert(), "no card on an empty machine");
        if (profile == 64)
        {
            var text = new StringBuilder(64);
            call("GetProductNum"); Equal(0, Native.GetProductNum(), "no card");
            call("GetManufacturerName"); True(!Native.GetManufacturerName(text, text.Capacity), "no manufacturer");
            call("GetProductName"); True(!Native.GetProductName(text, text.Capacity), "no product");
            call("GetProductSerial"); True(!Native.GetProductSerial(text, text.Capacity), "no serial");
            call("GetProductVersion"); True(!Native.GetProductVersion(text), "no version");
        }
        Equal(string.Join(",", ExportsOf(profile).OrderBy(n => n, StringComparer.Ordinal)),
              string.Join(",", called.OrderBy(n => n, StringComparer.Ordinal)), "the exports called");
    }
}
