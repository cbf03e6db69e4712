// Driver.cs: one ASIO driver as an IDisposable: the constructor loads, initialises, sets the
// rate and prepares the stream; Dispose finishes it and releases the driver.
//
//     using (var driver = new Driver("Tonegate Loopback"))
//     {
//         double[] back = driver.PlayRecord(0, tone, 0, tone.Length + 1024);
//     }
//
// A process drives one driver at a time. The binding's own calls into the library take turns
// (a Task of the driver's runs beside the caller's thread). A Driver left undisposed is
// finished and released when it is finalised, and at the latest when the process exits, so
// the library is never unloaded under a running stream.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Text;
using System.Threading;

namespace Tonegate
{
    public struct BufferSizes
    {
        public int Min, Max, Preferred;
    }

    // Driver.Reset brought the driver back with other channels: Before and After list them.
    public class DriverChangedException : Exception
    {
        public string[] Before { get; private set; }
        public string[] After { get; private set; }

        public DriverChangedException(string[] before, string[] after)
            : base("the driver came back from its reset with other channels (" + before.Length + " before, " + after.Length +
                   " after: " + string.Join("; ", after) + ")")
        {
            Before = before;
            After = after;
        }
    }

    public sealed partial class Driver : IDisposable
    {
        static readonly WeakReference current = new WeakReference(null);
        static bool exitHooked;

        bool loaded, prepared;
        string listedName;
        double requestedRate;
        DriverEvent noted;

        // Taken around the binding's calls into the library (re-entrant).
        internal readonly object Gate = new object();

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

        // sampleRate 0: the driver's own rate. The name is matched as tonegate-cli matches it:
        // as List() gives it, or the driver's full name, in any case.
        public Driver(string name, double sampleRate = 0, Action poll = null)
        {
            if (name == null) throw new ArgumentNullException("name");
            if (sampleRate < 0 || double.IsNaN(sampleRate) || double.IsInfinity(sampleRate))
                throw new ArgumentOutOfRangeException("sampleRate", "a rate of " + sampleRate + " Hz");
            Driver open = current.Target as Driver;
            if (open != null && open.loaded)
                throw new InvalidOperationException("\"" + open.Name + "\" is open: a process drives one driver at a time");
            Name = name;
            Poll = poll;
            requestedRate = sampleRate;
            Library.LoadFromEnvironment();
            HookProcessExit();
            listedName = DriverNames.Resolve(name, ListNames());
            Load();
            try
            {
                Start();
            }
            catch
            {
                Release(false);
                throw;
            }
        }

        ~Driver()
        {
            // Undisposed: the stream must end before the library can be unloaded.
            if (loaded) Release(false);
        }

        static void HookProcessExit()
        {
            if (exitHooked) return;
            exitHooked = true;
            AppDomain.CurrentDomain.ProcessExit += (sender, e) =>
            {
                Driver open = current.Target as Driver;
                if (open != null) open.Release(false);
            };
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        void Load()
        {
            if (!Native.loadAsioDriver(listedName)) throw new DriverLoadException(Name);
            current.Target = this;
            loaded = true;
        }

        void Start()
        {
            TonegateException.Check("Initialize", Native.Initialize());
            if (requestedRate != 0) TonegateException.Check("SetSampleRate", Native.SetSampleRate(requestedRate));
            Prepare();
        }

        // Creates the driver's buffers and starts it (done by the constructor; again after Finish).
        public void Prepare()
        {
            lock (Gate)
            {
                RequireOpen();
                prepared = true;
                noted = DriverEvent.None;
                TonegateException.Check("Prepare", Native.Prepare());
            }
        }

        // Stops the driver and disposes of its buffers; every port ends. ASE_HWMalfunction (the
        // driver's stop failed, or its thread is stuck inside a buffer switch and its buffers
        // were left) keeps the stream prepared: Finish again once the driver has come back.
        public void Finish()
        {
            lock (Gate)
            {
                if (!prepared) return;
                int code = Native.Finish();
                prepared = code == Result.DriverStuck;
                TonegateException.Check("Finish", code);
                HeldBuffers.Sweep();  // every port is empty now
            }
        }

        // Takes the driver down and brings it up again, as a reset request asks: finishes,
        // releases the driver, loads it again, initialises it, sets the rate given to the
        // Driver (or SetSampleRate) and prepares. Throws DriverChangedException (the stream
        // runs) when the channels came back with other names or types, DriverLoadException
        // (the driver is closed) when it does not load again.
        public void Reset()
        {
            lock (Gate)
            {
                RequireOpen();
                string[] before = ChannelList();
                Finish();
                Native.releaseAsioDriver();
                loaded = prepared = false;
                current.Target = null;
                Load();
                try
                {
                    Start();
                }
                catch
                {
                    Release(false);
                    throw;
                }
                string[] after = ChannelList();
                if (!before.SequenceEqual(after)) throw new DriverChangedException(before, after);
            }
        }

        string[] ChannelList()
        {
            return Outputs.Concat(Inputs).Select(c => c + " type " + c.Type).ToArray();
        }

        // Finishes the stream, sets the rate, prepares again; a Reset sets it again.
        public void SetSampleRate(double rate)
        {
            if (rate <= 0 || double.IsNaN(rate) || double.IsInfinity(rate))
                throw new ArgumentOutOfRangeException("rate", "a rate of " + rate + " Hz");
            lock (Gate)
            {
                RequireOpen();
                Finish();
                TonegateException.Check("SetSampleRate", Native.SetSampleRate(rate));
                requestedRate = rate;
                Prepare();
            }
        }

        // Whether the driver runs at `rate`. The interface has no question for it, so the rate
        // is tried: the stream finishes, the rate is set and the driver's own set back, and the
        // stream is prepared again. Ask before handing anything over.
        public bool IsSampleRateSupported(double rate)
        {
            if (rate <= 0 || double.IsNaN(rate) || double.IsInfinity(rate))
                throw new ArgumentOutOfRangeException("rate", "a rate of " + rate + " Hz");
            lock (Gate)
            {
                RequireOpen();
                double was = Native.GetCurrentSampleRate();
                if (rate == was) return true;
                Finish();
                bool supported;
                try
                {
                    supported = Native.SetSampleRate(rate) == Result.Ok;
                    if (supported) TonegateException.Check("SetSampleRate", Native.SetSampleRate(was));
                }
                finally
                {
                    Prepare();
                }
                return supported;
            }
        }

        // Finishes and releases, whatever Finish reported; throws what it reported, after the
        // release.
        public void Close() { Release(true); }

        // As Close, but never throws.
        public void Dispose()
        {
            Release(false);
            GC.SuppressFinalize(this);
        }

        void Release(bool report)
        {
            lock (Gate)
            {
                if (!loaded) return;
                try
                {
                    EndStreams();
                    if (report) Finish();
                    else if (prepared)
                    {
                        prepared = false;
                        if (Native.Finish() == Result.Ok) HeldBuffers.Sweep();
                    }
                }
                finally
                {
                    Native.releaseAsioDriver();
                    loaded = prepared = false;
                    if (current.Target == this) current.Target = null;
                }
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
        // Frames, as the driver reported them once it had started, or later when it said that
        // they changed (read again then).
        public int InputLatency { get { NoteEvents(); return Native.GetInputLatency(); } }
        public int OutputLatency { get { NoteEvents(); return Native.GetOutputLatency(); } }

        // Takes the driver's events into the Driver's own (Events hands them out), and reads the
        // latencies again when the driver said that they changed.
        void NoteEvents()
        {
            lock (Gate)
            {
                RequireOpen();
                var events = (DriverEvent)Native.GetDriverEvents();
                if ((events & DriverEvent.LatenciesChanged) != 0) Native.RefreshLatencies();  // a failure keeps the old figures
                noted |= events;
            }
        }

        // Buffer switches since the last Prepare: each moved every running port on by one
        // period of BufferSize frames.
        public long SwitchCount { get { RequireOpen(); return Native.GetSwitchCount(); } }

        // The rate the driver reported last (DriverEvent.SampleRateChanged); 0 before any.
        public double ReportedSampleRate { get { RequireOpen(); return Native.GetDriverReportedSampleRate(); } }

        // The events noted since the last call (which clears them).
        public DriverEvent Events()
        {
            lock (Gate)
            {
                NoteEvents();
                DriverEvent events = noted;
                noted = DriverEvent.None;
                return events;
            }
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
