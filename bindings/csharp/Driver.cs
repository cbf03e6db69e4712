// Driver.cs: one ASIO driver as an IDisposable: the constructor loads, initialises, sets the
// rate and prepares the stream; Dispose finishes it and releases the driver.
//
//     using (var driver = new Driver("Tonegate Loopback"))
//     {
//         double[] back = driver.PlayRecord(0, tone, 0, tone.Length + 1024);
//     }
//
// A process drives one driver at a time. Call it from one thread.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Text;
using System.Threading;

namespace Tonegate
{
    public struct BufferSizes
    {
        public int Min, Max, Preferred;
    }

    public sealed partial class Driver : IDisposable
    {
        static Driver current;

        bool loaded, prepared;

        // The ASIO drivers registered for this process's bitness, in the 32-byte name form.
        public static string[] List()
        {
            Library.LoadFromEnvironment();
            return ListNames();
        }

        // The entry points load the library first, and call it from methods of their own: Mono
        // binds the P/Invokes of a method when it compiles it.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static string[] ListNames()
        {
            var names = new List<string>();
            var name = new StringBuilder(32);
            int count = Native.getAsioDriverCount();
            for (int i = 0; i < count; ++i)
                if (Native.getAsioDriverName(i, name) == Result.Ok) names.Add(name.ToString());
            return names.ToArray();
        }

        public string Name { get; private set; }

        // Called between looks at the ports while a stream helper waits; by default it sleeps
        // a quarter period (and the helper gives up with StreamStalledException once the driver
        // has stopped switching buffers). A test on a stepped simulated device steps it here.
        public Action Poll { get; set; }

        // sampleRate 0: the driver's own rate.
        public Driver(string name, double sampleRate = 0, Action poll = null)
        {
            if (current != null)
                throw new InvalidOperationException("\"" + current.Name + "\" is open: a process drives one driver at a time");
            Name = name;
            Poll = poll;
            Library.LoadFromEnvironment();
            Load(sampleRate);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        void Load(double sampleRate)
        {
            if (!Native.loadAsioDriver(Name)) throw new DriverLoadException(Name);
            current = this;
            loaded = true;
            try
            {
                TonegateException.Check("Initialize", Native.Initialize());
                if (sampleRate != 0) TonegateException.Check("SetSampleRate", Native.SetSampleRate(sampleRate));
                Prepare();
            }
            catch
            {
                Release(false);
                throw;
            }
        }

        // Creates the driver's buffers and starts it (done by the constructor; again after Finish).
        public void Prepare()
        {
            RequireOpen();
            prepared = true;
            TonegateException.Check("Prepare", Native.Prepare());
        }

        // Stops the driver and disposes of its buffers; every port ends. ASE_HWMalfunction (the
        // driver's stop failed, or its thread is stuck inside a buffer switch and its buffers
        // were left) keeps the stream prepared: Finish again once the driver has come back.
        public void Finish()
        {
            if (!prepared) return;
            int code = Native.Finish();
            prepared = code == Result.DriverStuck;
            TonegateException.Check("Finish", code);
        }

        // Finishes, initialises and prepares again, as a reset request asks.
        public void Reset()
        {
            RequireOpen();
            Finish();
            TonegateException.Check("Initialize", Native.Initialize());
            Prepare();
        }

        // Finishes the stream, sets the rate, prepares again.
        public void SetSampleRate(double rate)
        {
            RequireOpen();
            Finish();
            TonegateException.Check("SetSampleRate", Native.SetSampleRate(rate));
            Prepare();
        }

        // Finishes and releases, whatever Finish reported; throws what it reported, after the
        // release.
        public void Close() { Release(true); }

        // As Close, but never throws.
        public void Dispose() { Release(false); }

        void Release(bool report)
        {
            if (!loaded) return;
            try
            {
                if (report) Finish();
                else if (prepared) { prepared = false; Native.Finish(); }
            }
            finally
            {
                Native.releaseAsioDriver();
                loaded = prepared = false;
                current = null;
            }
        }

        void RequireOpen()
        {
            if (!loaded) throw new ObjectDisposedException("Driver", "the driver \"" + Name + "\" is closed");
        }

        public double SampleRate { get { RequireOpen(); return Native.GetCurrentSampleRate(); } }
        public int BufferSize { get { RequireOpen(); return Native.GetBufferSizePreferred(); } }
        public BufferSizes BufferSizes
        {
            get
            {
                RequireOpen();
                return new BufferSizes { Min = Native.GetBufferSizeMin(), Max = Native.GetBufferSizeMax(), Preferred = Native.GetBufferSizePreferred() };
            }
        }
        public int InputLatency { get { RequireOpen(); return Native.GetInputLatency(); } }
        public int OutputLatency { get { RequireOpen(); return Native.GetOutputLatency(); } }

        // Buffer switches since the last Prepare: each moved every running port on by one
        // period of BufferSize frames.
        public long SwitchCount { get { RequireOpen(); return Native.GetSwitchCount(); } }

        // The rate the driver reported last (DriverEvent.SampleRateChanged); 0 before any.
        public double ReportedSampleRate { get { RequireOpen(); return Native.GetDriverReportedSampleRate(); } }

        // The events noted since the last call (which clears them).
        public DriverEvent Events()
        {
            RequireOpen();
            return (DriverEvent)Native.GetDriverEvents();
        }

        // Reads the driver's latencies again into InputLatency and OutputLatency.
        public void RefreshLatencies()
        {
            RequireOpen();
            TonegateException.Check("RefreshLatencies", Native.RefreshLatencies());
        }

        public Channel GetChannel(bool isInput, int index)
        {
            RequireOpen();
            var info = new ChannelInfo { Channel = index, IsInput = isInput ? 1 : 0 };
            TonegateException.Check("ASIOGetChannelInfo", Native.ASIOGetChannelInfo(ref info));
            return new Channel(info);
        }

        public Channel[] Outputs { get { return Channels(false); } }
        public Channel[] Inputs { get { return Channels(true); } }

        Channel[] Channels(bool isInput)
        {
            RequireOpen();
            var channels = new Channel[isInput ? Native.GetInputChannelCount() : Native.GetOutputChannelCount()];
            for (int k = 0; k < channels.Length; ++k) channels[k] = GetChannel(isInput, k);
            return channels;
        }

        public void ControlPanel()
        {
            RequireOpen();
            TonegateException.Check("ASIOControlPanel", Native.ASIOControlPanel());
        }
    }
}
