// DriverCases.cs: the Driver wrapper on the stepped simulated devices.
using System;
using System.IO;
using System.Linq;
using Tonegate;

static partial class BindingTest
{
    static readonly double[] Tone = Enumerable.Range(0, Period + 100).Select(k => ((k * 37) % 200 - 100) / 101.0).ToArray();

    static void DriverList()
    {
        string[] names = Driver.List();
        True(names.Contains("Stepped Loopback") && names.Contains("Type Int24MSB"), "registered drivers listed");
        True(names.Contains("A driver whose name is forty..."), "the 32-byte form");
        True(!Native.loadAsioDriver("A driver whose name is forty bytes long."), "the library takes the listed form only");
        foreach (string name in new[] { "A driver whose name is forty...", "A driver whose name is forty bytes long.",
                                        "a DRIVER whose name is FORTY bytes long.", "stepped LOOPBACK" })
            using (var driver = Stepped(name)) Equal(Period, driver.BufferSize, "loaded as " + name);
        Throws<ArgumentNullException>(() => new Driver(null));
    }

    static void DriverLifecycle()
    {
        var driver = Stepped("Stepped Loopback");
        using (driver)
        {
            Equal(1, SimMachine.simdevice_liveDevices(), "the device");
            var lastCalls = Enumerable.Reverse(SimMachine.Calls()).Take(2).Reverse();
            Equal("start getLatencies", string.Join(" ", lastCalls), "started, latencies read again");
            BufferSizes sizes = driver.BufferSizes;
            Equal("64 2048 256", sizes.Min + " " + sizes.Max + " " + sizes.Preferred, "buffer sizes");
            Equal(48000.0, driver.SampleRate, "rate");
            Equal(256, driver.InputLatency + driver.OutputLatency - 256, "latencies");
            Equal("input 1 Input 2 (Int32LSB)", driver.Inputs[1].ToString(), "input 1");
            True(driver.Outputs.All(c => c.IsActive && c.Format.Width == 4), "outputs active, 4 bytes");
            Throws<InvalidOperationException>(() => Stepped("Stepped Pattern"));
            driver.SetSampleRate(96000);
            Equal(96000.0, driver.SampleRate, "the new rate");
            driver.Play(0, Enumerable.Repeat((byte)1, 1024).ToArray());
            Same(Enumerable.Repeat((byte)1, 1024).ToArray(), SimMachine.Output(SimMachine.simdevice_periods() - 2, 0), "played after the restart");
            Same(new byte[1024], SimMachine.Output(SimMachine.simdevice_periods() - 1, 0), "then the output latency's period");
        }
        string[] calls = SimMachine.Calls();
        Equal("stop disposeBuffers", string.Join(" ", calls.Skip(calls.Length - 2)), "finished");
        Equal(0, SimMachine.simdevice_liveDevices(), "released");
        Throws<ObjectDisposedException>(() => { double r = driver.SampleRate; });
        driver.Dispose();  // twice: nothing
    }

    static void DriverFailures()
    {
        var e = Throws<DriverLoadException>(() => new Driver("No Such Driver"));
        Equal("loadAsioDriver ASE_NotPresent No Such Driver", e.Call + " " + e.ResultName + " " + e.Driver, "no such driver");
        var start = Throws<TonegateException>(() => Stepped("Failing Start"));
        Equal("Prepare: ASE_HWMalfunction (-999)", start.Message, "a failing start");
        Equal(0, SimMachine.simdevice_liveDevices(), "nothing left loaded");
        var rate = Throws<TonegateException>(() => new Driver("Stepped Loopback", 12345, SimMachine.Step));
        Equal("SetSampleRate ASE_NoClock -995", rate.Call + " " + rate.ResultName + " " + rate.Code, "a rate refused");
        var failingStop = Stepped("Failing Stop");
        var again = Throws<TonegateException>(failingStop.Finish);
        var stop = Throws<TonegateException>(failingStop.Close);
        Equal("Finish ASE_HWMalfunction", stop.Call + " " + stop.ResultName, "a failing stop");
        Equal(again.Message, stop.Message, "the same failure, tried again");
        Equal(0, SimMachine.simdevice_liveDevices(), "released all the same");
        Stepped("Failing Stop").Dispose();  // never throws
    }

    static void RoundTripEveryType()
    {
        foreach (SampleFormat f in Samples.All)
            using (var driver = Stepped("Type " + f.Name))
            {
                double[] back = driver.PlayRecord(1, Tone, 1, 3 * Period);
                double[] expected = new double[Period].Concat(Samples.Decode(f, Samples.Encode(f, Tone))).ToArray();
                expected = expected.Concat(new double[3 * Period - expected.Length]).ToArray();
                True(back.SequenceEqual(expected), f.Name + ": the tone back one period later");
                Same(new byte[Period * f.Width], SimMachine.Output(0, 0), f.Name + ": output 0 silent");
            }
    }

    static void SeveralPortsAndPattern()
    {
        using (var driver = Stepped("Stepped Loopback"))
        {
            double[] inverse = Tone.Select(x => -x).ToArray();
            double[][] back = driver.PlayRecord(new[] { 0, 1 }, new[] { Tone, inverse }, new[] { 1, 0 }, Tone.Length + Period);
            SampleFormat f = Samples.Format(18);
            True(back[0].Skip(Period).SequenceEqual(Samples.Decode(f, Samples.Encode(f, inverse))), "input 1 hears output 1");
            True(back[1].Skip(Period).SequenceEqual(Samples.Decode(f, Samples.Encode(f, Tone))), "input 0 hears output 0");
            int[] ints = Samples.DecodeInt(Samples.Format(18), driver.PlayRecordRaw(0, Samples.EncodeInt(Samples.Format(18), new[] { 5, -5 }), 0, Period + 4));
            Equal("5 -5 0 0", string.Join(" ", ints.Skip(Period)), "integer samples back");
        }
        using (var driver = Stepped("Stepped Pattern"))  // Int24LSB inputs, Loopback 0
        {
            int frames = 2 * Period + 10;
            Same(SimMachine.Pattern(3, frames * 3, 0), driver.RecordRaw(3, frames), "the pattern's bytes");
        }
    }

    static void RefusedPorts()
    {
        using (var driver = Stepped("Mixed Types"))  // outputs Int16LSB, Int32LSB, type 32
        {
            driver.Play(new[] { 0, 1 }, new[] { Enumerable.Repeat(0.5, Period).ToArray(), Enumerable.Repeat(0.5, Period).ToArray() });
            int last = SimMachine.simdevice_periods() - 2;  // then a period of output latency
            Same(Words(2, false, Enumerable.Repeat(0x4000L, Period).ToArray()), SimMachine.Output(last, 0), "Int16 output");
            Same(Words(4, false, Enumerable.Repeat(0x40000000L, Period).ToArray()), SimMachine.Output(last, 1), "Int32 output");
            int periods = SimMachine.simdevice_periods();
            Throws<ArgumentOutOfRangeException>(() => driver.Play(3, new double[1]));
            Throws<ArgumentOutOfRangeException>(() => driver.Record(new[] { 0, 2 }, 10));
            var width = Throws<ArgumentException>(() => driver.Play(2, new byte[8]));
            True(width.Message.Contains("output 2 is of type 32, which has no sample width"), width.Message);
            Throws<ArgumentException>(() => driver.Play(1, new byte[3]));
            Equal(periods, SimMachine.simdevice_periods(), "nothing ran");
            True(!Native.IsPortCaptureRunning(0), "input 0 not armed");
        }
    }

    static void DriverEvents()
    {
        using (var driver = Stepped("Talking Driver"))
        {
            Equal(DriverEvent.SwitchWithoutStream, driver.Events(), "the switch inside createBuffers");
            Equal(DriverEvent.None, driver.Events(), "cleared by the poll");
            Equal(0.0, driver.ReportedSampleRate, "no rate reported");
            for (int p = 0; p < 3; ++p) SimMachine.Step();
            Equal(DriverEvent.ResetRequest | DriverEvent.LatenciesChanged | DriverEvent.Overload | DriverEvent.SampleRateChanged,
                  driver.Events(), "the events");
            Equal(44100.0, driver.ReportedSampleRate, "the reported rate");
            Equal("300 400", driver.InputLatency + " " + driver.OutputLatency, "read again as the driver said they changed");
            driver.RefreshLatencies();
            Equal("300 400", driver.InputLatency + " " + driver.OutputLatency, "the new latencies");
            Equal(1, SimMachine.simdevice_callCount("init"), "one instance, initialised once");
            driver.Reset();
            string[] calls = SimMachine.Calls();
            True(calls[0] == "init" && calls.Contains("start"), "a new instance loaded, initialised and started: " + string.Join(" ", calls));
            Equal(1, SimMachine.simdevice_liveDevices(), "the old one released");
            Equal(48000.0, driver.SampleRate, "the new instance's own rate");
            driver.Play(0, new double[3 * Period]);
            Equal(5L, driver.SwitchCount, "switches since the Prepare: three, then two for the 400 frames of output latency");
        }
    }

    static void NoMemoryForACopy()
    {
        using (var driver = Stepped("Stepped Loopback"))
        {
            SimMachine.Fail("HeapAlloc", 1);  // output 0 gets its copy, output 1 none
            var e = Throws<TonegateException>(() => driver.PlayRecord(new[] { 0, 1 }, new[] { Tone, Tone }, new[] { 0 }, Period));
            Equal("SetPlayBuffer ASE_NoMemory", e.Call + " " + e.ResultName, "no memory");
            True(!Native.IsPortCaptureRunning(0) && !Native.IsPortPlaybackRunning(0), "all cut short");
        }
    }

    static void StalledDriver()
    {
        using (var driver = new Driver("Stepped Loopback"))  // nobody steps it
        {
            var e = Throws<StreamStalledException>(() => driver.PlayRecord(0, new double[64], 0));
            Equal("PlayRecord ASE_SPNotAdvancing", e.Call + " " + e.ResultName, "stalled");
            True(!Native.IsPortCaptureRunning(0) && !Native.IsPortPlaybackRunning(0), "stopped");
        }
    }

    static void Example()
    {
        TextWriter console = Console.Out;
        var output = new StringWriter();
        Console.SetOut(output);
        int status;
        try { status = PlayAndRecord.Main(new[] { "Tonegate Loopback", "1", "1" }); }
        finally { Console.SetOut(console); }
        Equal(0, status, "exit status");
        // One period of loopback; one more if the driver switched between the two starts.
        string text = output.ToString();
        True(text.Contains("came back after 256 frames") || text.Contains("came back after 512 frames"), text);
    }
}
