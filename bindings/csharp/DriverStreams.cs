// DriverStreams.cs: the stream helpers of a Driver. Each checks its arguments, hands the data
// over, starts capture and then playback, waits by polling until every port has finished (and
// a playback until the driver has played its last frame, its output latency later), and
// returns the recording. Whatever still runs or is armed when a helper returns or throws is
// stopped first, so no capture buffer is written after it; a buffer whose port a stuck driver
// still holds is kept (HeldBuffers), not freed.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;

namespace Tonegate
{
    public sealed partial class Driver
    {
        // Raw bytes in the output's own format.
        public void Play(int port, byte[] raw) { Stream("Play", new[] { port }, new[] { raw }, new int[0], 0, CancellationToken.None); }
        // Full-scale floats, converted to the output's sample type.
        public void Play(int port, double[] samples) { Play(port, Samples.Encode(PortFormat(false, port), NotNull(samples, "samples"))); }
        public void Play(int port, float[] samples) { Play(port, Samples.Encode(PortFormat(false, port), NotNull(samples, "samples"))); }
        // Integer sample values of the output's integer type.
        public void PlayInt(int port, int[] values) { Play(port, Samples.EncodeInt(PortFormat(false, port), NotNull(values, "values"))); }

        // A continuous, gapless capture of input ports in blocks of blockFrames frames (0: whole
        // periods of at least a tenth of a second); see CaptureStream.
        public CaptureStream Capture(int port, int blockFrames = 0, bool strict = true)
        {
            return Capture(new[] { port }, blockFrames, strict);
        }

        public CaptureStream Capture(int[] ports, int blockFrames = 0, bool strict = true)
        {
            lock (Gate)
            {
                SampleFormat[] formats = PortFormats(true, ports);
                if (blockFrames < 0) throw new ArgumentOutOfRangeException("blockFrames", "blocks of " + blockFrames + " frames");
                if (blockFrames == 0) blockFrames = DefaultBlock(1);
                for (int k = 0; k < ports.Length; ++k) CheckLength(blockFrames, formats[k].Width, "blockFrames", "a block on input " + ports[k]);
                CaptureAlone("Capture");
                return Track(new CaptureStream(this, ports, formats, blockFrames, strict));
            }
        }

        // A gapless output stream on output ports in chunks of chunkFrames frames (0: whole
        // periods of at least a tenth of a second; at least two periods); see PlaybackStream.
        public PlaybackStream Playback(int port, int chunkFrames = 0, bool strict = true)
        {
            return Playback(new[] { port }, chunkFrames, strict);
        }

        public PlaybackStream Playback(int[] ports, int chunkFrames = 0, bool strict = true)
        {
            lock (Gate)
            {
                SampleFormat[] formats = PortFormats(false, ports);
                if (chunkFrames < 0) throw new ArgumentOutOfRangeException("chunkFrames", "chunks of " + chunkFrames + " frames");
                int period = Native.GetBufferSizePreferred();
                int periods = Math.Max(2, (int)Math.Ceiling((chunkFrames == 0 ? DefaultBlock(2) : (double)chunkFrames) / period));
                for (int k = 0; k < ports.Length; ++k) CheckLength((long)periods * period, formats[k].Width, "chunkFrames", "a chunk on output " + ports[k]);
                return Track(new PlaybackStream(this, ports, formats, periods * period, strict));
            }
        }

        int DefaultBlock(int least)
        {
            int period = Native.GetBufferSizePreferred();
            return Math.Max(least, (int)Math.Ceiling(Native.GetCurrentSampleRate() / 10 / period)) * period;
        }

        // Several outputs at once, each its own samples.
        public void Play(int[] ports, double[][] samples)
        {
            Stream("Play", NotNull(ports, "ports"), Encode(ports, samples), new int[0], 0, CancellationToken.None);
        }

        public byte[] RecordRaw(int port, int frames) { return Stream("Record", new int[0], new byte[0][], new[] { port }, frames, CancellationToken.None)[0]; }
        public double[] Record(int port, int frames) { return Samples.Decode(PortFormat(true, port), RecordRaw(port, frames)); }
        public int[] RecordInt(int port, int frames) { return Samples.DecodeInt(PortFormat(true, port), RecordRaw(port, frames)); }

        public double[][] Record(int[] ports, int frames)
        {
            return Decode(ports, Stream("Record", new int[0], new byte[0][], NotNull(ports, "ports"), frames, CancellationToken.None));
        }

        // Plays on outPort while recording inPort; frames 0: as many as it plays.
        public byte[] PlayRecordRaw(int outPort, byte[] raw, int inPort, int frames = 0)
        {
            return Stream("PlayRecord", new[] { outPort }, new[] { raw }, new[] { inPort }, frames, CancellationToken.None)[0];
        }

        public double[] PlayRecord(int outPort, double[] samples, int inPort, int frames = 0)
        {
            NotNull(samples, "samples");
            return Samples.Decode(PortFormat(true, inPort),
                PlayRecordRaw(outPort, Samples.Encode(PortFormat(false, outPort), samples), inPort, frames == 0 ? samples.Length : frames));
        }

        public double[][] PlayRecord(int[] outPorts, double[][] samples, int[] inPorts, int frames)
        {
            return Decode(inPorts, Stream("PlayRecord", NotNull(outPorts, "outPorts"), Encode(outPorts, samples), NotNull(inPorts, "inPorts"), frames, CancellationToken.None));
        }

        static T NotNull<T>(T value, string name) where T : class
        {
            if (value == null) throw new ArgumentNullException(name);
            return value;
        }

        // Ports per direction of the loaded build: 32 in the 32-bit build, 64 in the 64-bit one.
        public static int PortCount { get { return Library.HasExport("PlayBuff") ? 32 : 64; } }

        // A buffer of `frames` frames of `width` bytes must fit the interface's 32-bit length.
        static void CheckLength(long frames, int width, string argument, string what)
        {
            if (frames * width > int.MaxValue)
                throw new ArgumentOutOfRangeException(argument, what + " of " + frames + " frames is " + frames * width +
                    " bytes, past the library's 32-bit length limit of " + int.MaxValue + " bytes per buffer");
        }

        SampleFormat[] PortFormats(bool isInput, int[] ports)
        {
            NotNull(ports, "ports");
            if (ports.Length == 0) throw new ArgumentException("no ports given", "ports");
            if (ports.Distinct().Count() != ports.Length) throw new ArgumentException("a port is given twice", "ports");
            return ports.Select(p => PortFormat(isInput, p)).ToArray();
        }

        byte[][] Encode(int[] ports, double[][] samples)
        {
            NotNull(ports, "ports");
            NotNull(samples, "samples");
            if (Array.IndexOf(samples, null) >= 0) throw new ArgumentNullException("samples", "no samples for output " + ports[Array.IndexOf(samples, null)]);
            if (ports.Length != samples.Length)
                throw new ArgumentException(ports.Length + " ports but samples for " + samples.Length);
            var raw = new byte[ports.Length][];
            for (int k = 0; k < ports.Length; ++k) raw[k] = Samples.Encode(PortFormat(false, ports[k]), samples[k]);
            return raw;
        }

        double[][] Decode(int[] ports, byte[][] raw)
        {
            var samples = new double[ports.Length][];
            for (int k = 0; k < ports.Length; ++k) samples[k] = Samples.Decode(PortFormat(true, ports[k]), raw[k]);
            return samples;
        }

        // The format of a port's channel: each port moves samples of its own channel's width. A
        // port past the build's ports or without a channel throws ArgumentOutOfRangeException;
        // one whose type has no width (the library never moves it) ArgumentException.
        internal SampleFormat PortFormat(bool isInput, int port)
        {
            RequireOpen();
            int count = isInput ? Native.GetInputChannelCount() : Native.GetOutputChannelCount();
            string what = isInput ? "input" : "output";
            if (port >= PortCount)
                throw new ArgumentOutOfRangeException("port", what + " " + port + " is past the " + PortCount + " ports per direction of this build (0 to " + (PortCount - 1) + ")");
            if (port < 0 || port >= count)
                throw new ArgumentOutOfRangeException("port", what + " " + port + ": the driver has " + count + " " + what + "s");
            Channel channel = GetChannel(isInput, port);
            if (channel.Format == null)
                throw new ArgumentException(what + " " + port + " is of " + channel.TypeName + ", which has no sample width: the library does not move it");
            return channel.Format;
        }

        byte[][] Stream(string call, int[] outPorts, byte[][] play, int[] inPorts, int frames, CancellationToken token)
        {
            NotNull(play, "raw");
            if (Array.IndexOf(play, null) >= 0) throw new ArgumentNullException("raw", "no data for output " + outPorts[Array.IndexOf(play, null)]);
            int[] sizes;
            int played = 0;
            lock (Gate)
            {
                RequireOpen();
                if (outPorts.Length != play.Length) throw new ArgumentException(outPorts.Length + " ports but data for " + play.Length);
                // Every port and size is checked before anything is handed over.
                for (int k = 0; k < outPorts.Length; ++k)
                {
                    int width = PortFormat(false, outPorts[k]).Width;
                    if (play[k].Length % width != 0)
                        throw new ArgumentException(play[k].Length + " bytes are no whole number of " + width + "-byte samples");
                    played = Math.Max(played, play[k].Length / width);
                }
                if (frames == 0) frames = played;
                if (inPorts.Length > 0 && frames <= 0) throw new ArgumentOutOfRangeException("frames", "a recording of " + frames + " frames");
                if (inPorts.Length > 0) PortFormats(true, inPorts);
                sizes = new int[inPorts.Length];
                for (int k = 0; k < inPorts.Length; ++k)
                {
                    int width = PortFormat(true, inPorts[k]).Width;
                    CheckLength(frames, width, "frames", "a recording on input " + inPorts[k]);
                    sizes[k] = frames * width;
                }
                HeldBuffers.Sweep();
                if (inPorts.Length > 0)
                {
                    CaptureAlone(call);
                    ++recordings;
                }
            }

            var buffers = new IntPtr[inPorts.Length];
            bool finished = false;
            try
            {
                for (int k = 0; k < inPorts.Length; ++k) buffers[k] = Marshal.AllocHGlobal(sizes[k]);
                try
                {
                    lock (Gate)
                    {
                        for (int k = 0; k < inPorts.Length; ++k)
                            TonegateException.Check("SetCaptureBuffer", Native.SetCaptureBuffer(buffers[k], sizes[k], inPorts[k]));
                        for (int k = 0; k < outPorts.Length; ++k)
                            TonegateException.Check("SetPlayBuffer", Native.SetPlayBuffer(play[k], play[k].Length, outPorts[k]));
                        if (inPorts.Length > 0) Native.StartCapture();
                        if (outPorts.Length > 0) Native.StartPlayback();
                    }
                    Wait(call, () => Array.Exists(outPorts, p => Native.IsPortPlaybackRunning(p)) ||
                                     Array.Exists(inPorts, p => Native.IsPortCaptureRunning(p)), Math.Max(played, frames), token);
                    if (outPorts.Length > 0) WaitSwitches(call, OutputLatencyPeriods(), token);  // the driver plays the last frame
                    finished = true;
                }
                finally
                {
                    lock (Gate)
                    {
                        // A stop acts on a running direction only: start it, should nothing run
                        // yet (an armed capture that never started is disarmed so).
                        if (Array.Exists(outPorts, p => Native.IsPortPlaybackRunning(p))) { Native.StartPlayback(); Native.StopPlayback(); }
                        if (Array.Exists(inPorts, p => Native.IsPortCaptureRunning(p))) { Native.StartCapture(); Native.StopCapture(); }
                    }
                }
                var recorded = new byte[inPorts.Length][];
                for (int k = 0; k < inPorts.Length; ++k)
                {
                    recorded[k] = new byte[sizes[k]];
                    Marshal.Copy(buffers[k], recorded[k], 0, recorded[k].Length);
                }
                return recorded;
            }
            finally
            {
                var stuck = new List<int>();
                lock (Gate)
                {
                    for (int k = 0; k < buffers.Length; ++k)
                        if (buffers[k] != IntPtr.Zero && HeldBuffers.FreeOrHold(inPorts[k], new[] { buffers[k] }, sizes[k])) stuck.Add(inPorts[k]);
                    if (inPorts.Length > 0) --recordings;
                }
                if (stuck.Count > 0 && finished) throw HeldBuffers.StuckDriver(stuck);
            }
        }

        // Periods until the driver has played a frame it got.
        internal int OutputLatencyPeriods()
        {
            int period = Native.GetBufferSizePreferred();
            return period > 0 ? (OutputLatency + period - 1) / period : 0;
        }

        // Waits until `periods` more buffer switches have come (their time, without GetSwitchCount).
        internal void WaitSwitches(string call, int periods, CancellationToken token)
        {
            if (periods <= 0) return;
            if (!Library.HasExport("GetSwitchCount"))
            {
                double rate = Native.GetCurrentSampleRate();
                token.WaitHandle.WaitOne((int)(1000.0 * periods * Native.GetBufferSizePreferred() / (rate > 0 ? rate : 48000)));
                token.ThrowIfCancellationRequested();
                return;
            }
            long target = Native.GetSwitchCount() + periods;
            Wait(call, () => Native.GetSwitchCount() < target, periods, token);
        }

        // Polls until busy() is false. Without a Poll of the caller's it sleeps a quarter
        // period between looks, and gives up once no buffer switch has come for a second and
        // four periods (a library without GetSwitchCount: once twice the data's time and the
        // latencies have passed, with two seconds to spare).
        internal void Wait(string call, Func<bool> busy, int frames, CancellationToken token)
        {
            double rate = Native.GetCurrentSampleRate();
            if (rate <= 0) rate = 48000;
            double period = Native.GetBufferSizePreferred() / rate;
            bool counted = Library.HasExport("GetSwitchCount");
            double patience = counted ? 1 + 4 * period
                                      : 2 + 2 * (frames + Native.GetInputLatency() + Native.GetOutputLatency()) / rate;
            long count = counted ? Native.GetSwitchCount() : 0;
            DateTime since = DateTime.UtcNow;
            while (Busy(busy))
            {
                token.ThrowIfCancellationRequested();
                if (Poll != null)
                {
                    Poll();
                    continue;
                }
                if (counted && Native.GetSwitchCount() != count)
                {
                    count = Native.GetSwitchCount();
                    since = DateTime.UtcNow;
                }
                else if ((DateTime.UtcNow - since).TotalSeconds > patience)
                {
                    throw new StreamStalledException(call, patience);
                }
                if (token.WaitHandle.WaitOne(Math.Max(1, (int)(250 * period)))) token.ThrowIfCancellationRequested();
            }
        }

        bool Busy(Func<bool> busy)
        {
            lock (Gate) return busy();
        }
    }
}
