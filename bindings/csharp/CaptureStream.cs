// CaptureStream.cs: continuous, gapless capture of any length through the library's queued
// capture buffers (QueueCaptureBuffer, GetCaptureProgress, GetCaptureOverrun).
//
//     using (CaptureStream stream = driver.Capture(0, 4800))
//         while (recording) Save(stream.Next()[0]);    // 4800 frames of input 0, no gap
//
// Each port captures into two blocks of unmanaged memory in turn: while one fills, the other
// waits queued behind it; taking a block queues its buffer again. A consumer that takes blocks
// later than one block's time after they completed loses frames: Overrun counts them, and with
// Strict (the default) the next take throws CaptureOverrunException.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;

namespace Tonegate
{
    public class CaptureOverrunException : Exception
    {
        public long[] Frames { get; private set; }  // per port, since the stream started

        public CaptureOverrunException(long[] frames)
            : base("capture overran: " + string.Join(", ", frames) + " frames lost (a block was taken too late)")
        {
            Frames = frames;
        }
    }

    public sealed class CaptureStream : IDisposable
    {
        readonly Driver driver;
        readonly int[] ports;
        readonly SampleFormat[] formats;
        readonly IntPtr[][] buffers;  // per port, two blocks
        readonly long[] lostBefore;
        readonly List<byte>[] pending;  // Read's bytes not yet handed out
        long[] reported;
        int taken;
        bool running;

        public int BlockFrames { get; private set; }
        public bool Strict { get; set; }

        internal CaptureStream(Driver driver, int[] ports, SampleFormat[] formats, int blockFrames, bool strict)
        {
            if (blockFrames <= 0) throw new ArgumentOutOfRangeException("blockFrames", "blocks of " + blockFrames + " frames");
            this.driver = driver;
            this.ports = ports;
            this.formats = formats;
            BlockFrames = blockFrames;
            Strict = strict;
            lostBefore = ports.Select(p => Native.GetCaptureOverrun(p)).ToArray();
            reported = new long[ports.Length];
            pending = ports.Select(p => new List<byte>()).ToArray();
            buffers = new IntPtr[ports.Length][];
            try
            {
                for (int k = 0; k < ports.Length; ++k)
                {
                    buffers[k] = new[] { Marshal.AllocHGlobal(BlockBytes(k)), Marshal.AllocHGlobal(BlockBytes(k)) };
                    // Armed afresh (progress from 0, no gap counted from an earlier take), then
                    // the second block queued behind.
                    TonegateException.Check("SetCaptureBuffer", Native.SetCaptureBuffer(buffers[k][0], BlockBytes(k), ports[k]));
                    TonegateException.Check("QueueCaptureBuffer", Native.QueueCaptureBuffer(buffers[k][1], BlockBytes(k), ports[k]));
                }
                running = true;
                Native.StartCapture();
            }
            catch
            {
                Dispose();
                throw;
            }
        }

        int BlockBytes(int k) { return BlockFrames * formats[k].Width; }

        // Frames lost since the stream started, per port.
        public long[] Overrun
        {
            get { return ports.Select((p, k) => Native.GetCaptureOverrun(p) - lostBefore[k]).ToArray(); }
        }

        // The next block of every port, raw bytes in the channels' formats, waiting for it.
        public byte[][] NextRaw()
        {
            if (!running) throw new InvalidOperationException("the capture stream is stopped");
            int frames;
            driver.Wait("Capture", () => ports.Any(p => Native.GetCaptureProgress(p, out frames) <= taken), BlockFrames);
            var blocks = new byte[ports.Length][];
            for (int k = 0; k < ports.Length; ++k)
            {
                IntPtr buffer = buffers[k][taken % 2];
                blocks[k] = new byte[BlockBytes(k)];
                Marshal.Copy(buffer, blocks[k], 0, blocks[k].Length);
                int code = Native.QueueCaptureBuffer(buffer, BlockBytes(k), ports[k]);
                if (code == Result.CaptureReplaced) throw new TonegateException("QueueCaptureBuffer", code, "a queued buffer was replaced");
                TonegateException.Check("QueueCaptureBuffer", code);
            }
            ++taken;
            if (!Native.IsCaptureRunning()) Native.StartCapture();  // a port ran full with nothing queued: go on
            long[] lost = Overrun;
            if (Strict && !lost.SequenceEqual(reported))
            {
                reported = lost;
                throw new CaptureOverrunException(lost);
            }
            return blocks;
        }

        // The next block of every port as full-scale samples.
        public double[][] Next()
        {
            byte[][] raw = NextRaw();
            return raw.Select((r, k) => Samples.Decode(formats[k], r)).ToArray();
        }

        // Exactly `frames` frames of every port, raw, continuing where the last read or block ended.
        public byte[][] ReadRaw(int frames)
        {
            while (pending[0].Count < frames * formats[0].Width)
            {
                byte[][] blocks = NextRaw();
                for (int k = 0; k < ports.Length; ++k) pending[k].AddRange(blocks[k]);
            }
            var out_ = new byte[ports.Length][];
            for (int k = 0; k < ports.Length; ++k)
            {
                int size = frames * formats[k].Width;
                out_[k] = pending[k].GetRange(0, size).ToArray();
                pending[k].RemoveRange(0, size);
            }
            return out_;
        }

        public double[][] Read(int frames)
        {
            byte[][] raw = ReadRaw(frames);
            return raw.Select((r, k) => Samples.Decode(formats[k], r)).ToArray();
        }

        // Ends the capture: once this returns, no buffer of the stream is written again.
        public void Stop()
        {
            if (running || ports.Any(p => Native.IsPortCaptureRunning(p)))
            {
                Native.StartCapture();  // a stop acts on a running direction only
                Native.StopCapture();
            }
            running = false;
        }

        // Stops, then frees the buffers.
        public void Dispose()
        {
            Stop();
            foreach (IntPtr[] pair in buffers)
                if (pair != null)
                    foreach (IntPtr buffer in pair)
                        if (buffer != IntPtr.Zero) Marshal.FreeHGlobal(buffer);
            Array.Clear(buffers, 0, buffers.Length);
        }
    }
}
