// DriverStreams.cs: the stream helpers of a Driver. Each hands the data over, starts capture
// and then playback, waits by polling until every port has finished, and returns the
// recording. Whatever still runs when a helper returns or throws is stopped first, so no
// capture buffer is written after it.
using System;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;

namespace Tonegate
{
    public sealed partial class Driver
    {
        // Raw bytes in the output's own format.
        public void Play(int port, byte[] raw) { Stream("Play", new[] { port }, new[] { raw }, new int[0], 0); }
        // Full-scale floats, converted to the output's sample type.
        public void Play(int port, double[] samples) { Play(port, Samples.Encode(PortFormat(false, port), samples)); }
        public void Play(int port, float[] samples) { Play(port, Samples.Encode(PortFormat(false, port), samples)); }
        // Integer sample values of the output's integer type.
        public void PlayInt(int port, int[] values) { Play(port, Samples.EncodeInt(PortFormat(false, port), values)); }

        // A continuous, gapless capture of input ports in blocks of blockFrames frames (0: whole
        // periods of at least a tenth of a second); see CaptureStream.
        public CaptureStream Capture(int port, int blockFrames = 0, bool strict = true)
        {
            return Capture(new[] { port }, blockFrames, strict);
        }

        public CaptureStream Capture(int[] ports, int blockFrames = 0, bool strict = true)
        {
            SampleFormat[] formats = ports.Select(p => PortFormat(true, p)).ToArray();
            if (blockFrames == 0)
            {
                int period = Native.GetBufferSizePreferred();
                blockFrames = Math.Max(1, (int)Math.Ceiling(Native.GetCurrentSampleRate() / 10 / period)) * period;
            }
            return new CaptureStream(this, ports, formats, blockFrames, strict);
        }

        // Several outputs at once, each its own samples.
        public void Play(int[] ports, double[][] samples)
        {
            Stream("Play", ports, Encode(ports, samples), new int[0], 0);
        }

        public byte[] RecordRaw(int port, int frames) { return Stream("Record", new int[0], new byte[0][], new[] { port }, frames)[0]; }
        public double[] Record(int port, int frames) { return Samples.Decode(PortFormat(true, port), RecordRaw(port, frames)); }
        public int[] RecordInt(int port, int frames) { return Samples.DecodeInt(PortFormat(true, port), RecordRaw(port, frames)); }

        public double[][] Record(int[] ports, int frames)
        {
            return Decode(ports, Stream("Record", new int[0], new byte[0][], ports, frames));
        }

        // Plays on outPort while recording inPort; frames 0: as many as it plays.
        public byte[] PlayRecordRaw(int outPort, byte[] raw, int inPort, int frames = 0)
        {
            return Stream("PlayRecord", new[] { outPort }, new[] { raw }, new[] { inPort }, frames)[0];
        }

        public double[] PlayRecord(int outPort, double[] samples, int inPort, int frames = 0)
        {
            return Samples.Decode(PortFormat(true, inPort),
                PlayRecordRaw(outPort, Samples.Encode(PortFormat(false, outPort), samples), inPort, frames == 0 ? samples.Length : frames));
        }

        public double[][] PlayRecord(int[] outPorts, double[][] samples, int[] inPorts, int frames)
        {
            return Decode(inPorts, Stream("PlayRecord", outPorts, Encode(outPorts, samples), inPorts, frames));
        }

        byte[][] Encode(int[] ports, double[][] samples)
        {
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
        // port without a channel throws ArgumentOutOfRangeException; one whose type has no
        // width (the library never moves it) ArgumentException.
        SampleFormat PortFormat(bool isInput, int port)
        {
            RequireOpen();
            int count = isInput ? Native.GetInputChannelCount() : Native.GetOutputChannelCount();
            string what = isInput ? "input" : "output";
            if (port < 0 || port >= count)
                throw new ArgumentOutOfRangeException("port", what + " " + port + ": the driver has " + count + " " + what + "s");
            Channel channel = GetChannel(isInput, port);
            if (channel.Format == null)
                throw new ArgumentException(what + " " + port + " is of " + channel.TypeName + ", which has no sample width: the library does not move it");
            return channel.Format;
        }

        byte[][] Stream(string call, int[] outPorts, byte[][] play, int[] inPorts, int frames)
        {
            RequireOpen();
            if (outPorts.Length != play.Length) throw new ArgumentException(outPorts.Length + " ports but data for " + play.Length);
            // Every port and size is checked before anything is handed over.
            int played = 0;
            for (int k = 0; k < outPorts.Length; ++k)
            {
                int width = PortFormat(false, outPorts[k]).Width;
                if (play[k].Length % width != 0)
                    throw new ArgumentException(play[k].Length + " bytes are no whole number of " + width + "-byte samples");
                played = Math.Max(played, play[k].Length / width);
            }
            if (frames == 0) frames = played;
            var sizes = inPorts.Select(p => frames * PortFormat(true, p).Width).ToArray();
            if (inPorts.Length > 0 && frames <= 0) throw new ArgumentOutOfRangeException("frames", "a recording of " + frames + " frames");

            var buffers = new IntPtr[inPorts.Length];
            try
            {
                for (int k = 0; k < inPorts.Length; ++k) buffers[k] = Marshal.AllocHGlobal(sizes[k]);
                try
                {
                    for (int k = 0; k < inPorts.Length; ++k)
                        TonegateException.Check("SetCaptureBuffer", Native.SetCaptureBuffer(buffers[k], sizes[k], inPorts[k]));
                    for (int k = 0; k < outPorts.Length; ++k)
                        TonegateException.Check("SetPlayBuffer", Native.SetPlayBuffer(play[k], play[k].Length, outPorts[k]));
                    if (inPorts.Length > 0) Native.StartCapture();
                    if (outPorts.Length > 0) Native.StartPlayback();
                    Wait(call, () => Array.Exists(outPorts, p => Native.IsPortPlaybackRunning(p)) ||
                                     Array.Exists(inPorts, p => Native.IsPortCaptureRunning(p)), Math.Max(played, frames));
                }
                finally
                {
                    // A stop acts on a running direction only: start it, should nothing run yet.
                    if (Array.Exists(outPorts, p => Native.IsPortPlaybackRunning(p))) { Native.StartPlayback(); Native.StopPlayback(); }
                    if (Array.Exists(inPorts, p => Native.IsPortCaptureRunning(p))) { Native.StartCapture(); Native.StopCapture(); }
                }
                var recordings = new byte[inPorts.Length][];
                for (int k = 0; k < inPorts.Length; ++k)
                {
                    recordings[k] = new byte[sizes[k]];
                    Marshal.Copy(buffers[k], recordings[k], 0, recordings[k].Length);
                }
                return recordings;
            }
            finally
            {
                foreach (IntPtr buffer in buffers)
                    if (buffer != IntPtr.Zero) Marshal.FreeHGlobal(buffer);
            }
        }

        // Polls until busy() is false. Without a Poll of the caller's it sleeps a quarter
        // period between looks, and gives up once no buffer switch has come for a second and
        // four periods (a library without GetSwitchCount: once twice the data's time and the
        // latencies have passed, with two seconds to spare).
        internal void Wait(string call, Func<bool> busy, int frames)
        {
            double rate = Native.GetCurrentSampleRate();
            if (rate <= 0) rate = 48000;
            double period = Native.GetBufferSizePreferred() / rate;
            bool counted = Library.HasExport("GetSwitchCount");
            double patience = counted ? 1 + 4 * period
                                      : 2 + 2 * (frames + Native.GetInputLatency() + Native.GetOutputLatency()) / rate;
            long count = counted ? Native.GetSwitchCount() : 0;
            DateTime since = DateTime.UtcNow;
            while (busy())
            {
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
                Thread.Sleep(Math.Max(1, (int)(250 * period)));
            }
        }
    }
}
