// CaptureStream.cs: continuous, gapless capture of any length through the library's queued
// capture buffers (QueueCaptureBuffer, GetCaptureProgress, GetCaptureOverrun).
//
//     using (CaptureStream stream = driver.Capture(0, 4800))
//         while (recording) Save(stream.Next()[0]);    // 4800 frames of input 0, no gap
//
//     stream.DataAvailable += (s, e) => Save(e.Blocks[0]);       // each block as it is taken
//     await stream.RunAsync(token);                               // takes blocks until cancelled
//
// Each port captures into two blocks of unmanaged memory in turn: while one fills, the other
// waits queued behind it; taking a block queues its buffer again. A consumer that takes blocks
// later than one block's time after they completed loses frames: Overrun counts them, and with
// Strict (the default) CaptureOverrunException is thrown by the take after the one that found
// the loss, instead of a block: the block taken when the loss was found is handed over as
// usual, and the take after the exception goes on with the next block. No captured frame is
// thrown away.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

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

    // The blocks of one take, one array per port, raw in the channels' formats; Samples
    // decodes them as full-scale samples.
    public class CaptureEventArgs : EventArgs
    {
        public byte[][] Blocks { get; private set; }
        readonly SampleFormat[] formats;

        internal CaptureEventArgs(byte[][] blocks, SampleFormat[] formats)
        {
            Blocks = blocks;
            this.formats = formats;
        }

        public double[][] Samples()
        {
            return Blocks.Select((b, k) => Tonegate.Samples.Decode(formats[k], b)).ToArray();
        }
    }

    public sealed class CaptureStream : IDisposable, IDriverStream
    {
        // Raised with each block taken (by Next, NextRaw, Read, ReadRaw or RunAsync), on the
        // thread that took it.
        public event EventHandler<CaptureEventArgs> DataAvailable;

        readonly Driver driver;
        readonly int[] ports;
        readonly SampleFormat[] formats;
        readonly IntPtr[][] buffers;  // per port, two blocks
        readonly long[] lostBefore;
        readonly List<byte>[] pending;  // Read's bytes not yet handed out
        long[] reported;
        CaptureOverrunException overrun;  // for the next take
        int taken;
        bool running;

        public int BlockFrames { get; private set; }
        internal bool Running { get { return running; } }
        internal int[] Ports { get { return ports; } }
        public bool Strict { get; set; }

        internal CaptureStream(Driver driver, int[] ports, SampleFormat[] formats, int blockFrames, bool strict)
        {
            if (blockFrames <= 0) throw new ArgumentOutOfRangeException("blockFrames", "blocks of " + blockFrames + " frames");
            this.driver = driver;
            this.ports = ports;
            this.formats = formats;
            BlockFrames = blockFrames;
            Strict = strict;
            HeldBuffers.Sweep();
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
                Abort();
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
        public byte[][] NextRaw() { return NextRaw(CancellationToken.None); }

        byte[][] NextRaw(CancellationToken token)
        {
            byte[][] blocks;
            lock (driver.Gate)
            {
                if (!running) throw new InvalidOperationException("the capture stream is stopped");
                if (overrun != null)
                {
                    CaptureOverrunException e = overrun;
                    overrun = null;
                    throw e;
                }
            }
            int frames;
            // The library counts a port's buffers in 32 bits: compared by their difference, the
            // counts go on past 2^31 - 1 (negative) and 2^32 - 1 (0 again).
            driver.Wait("Capture", () => ports.Any(p => unchecked(Native.GetCaptureProgress(p, out frames) - taken) <= 0),
                        BlockFrames, token);
            lock (driver.Gate)
            {
                if (!running) throw new InvalidOperationException("the capture stream is stopped");
                blocks = new byte[ports.Length][];
                for (int k = 0; k < ports.Length; ++k)
                {
                    IntPtr buffer = buffers[k][taken & 1];
                    blocks[k] = new byte[BlockBytes(k)];
                    Marshal.Copy(buffer, blocks[k], 0, blocks[k].Length);
                    int code = Native.QueueCaptureBuffer(buffer, BlockBytes(k), ports[k]);
                    if (code == Result.CaptureReplaced) throw new TonegateException("QueueCaptureBuffer", code, "a queued buffer was replaced");
                    TonegateException.Check("QueueCaptureBuffer", code);
                }
                taken = unchecked(taken + 1);
                if (!Native.IsCaptureRunning()) Native.StartCapture();  // a port ran full with nothing queued: go on
                long[] lost = Overrun;
                if (Strict && !lost.SequenceEqual(reported))
                {
                    reported = lost;
                    overrun = new CaptureOverrunException(lost);
                }
            }
            EventHandler<CaptureEventArgs> handler = DataAvailable;
            if (handler != null) handler(this, new CaptureEventArgs(blocks, formats));
            return blocks;
        }

        // Takes blocks until the token is cancelled (or a take throws: a CaptureOverrunException
        // as well, with Strict), raising DataAvailable for each, on a thread of its own.
        public Task RunAsync(CancellationToken token)
        {
            return Task.Factory.StartNew(() =>
            {
                while (!token.IsCancellationRequested) NextRaw(token);
                token.ThrowIfCancellationRequested();
            }, token, TaskCreationOptions.LongRunning, TaskScheduler.Default);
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

        // Ends the capture: once this returns, no buffer of the stream is written again. When
        // a stuck driver still holds a port, its buffers are kept (HeldBuffers) and a
        // TonegateException (ASE_HWMalfunction) says so.
        public void Stop()
        {
            var stuck = new List<int>();
            lock (driver.Gate)
            {
                bool wasRunning = running;
                running = false;
                if (wasRunning || ports.Any(p => Native.IsPortCaptureRunning(p)))
                {
                    Native.StartCapture();  // a stop acts on a running direction only
                    Native.StopCapture();
                }
                for (int k = 0; k < ports.Length; ++k)
                {
                    if (buffers[k] == null) continue;
                    if (HeldBuffers.FreeOrHold(ports[k], buffers[k], BlockBytes(k))) stuck.Add(ports[k]);
                    buffers[k] = null;
                }
            }
            if (stuck.Count > 0) throw HeldBuffers.StuckDriver(stuck);
        }

        // Stops without throwing (a stuck driver's buffers are kept all the same).
        public void Abort()
        {
            try { Stop(); }
            catch (TonegateException) { }
        }

        // Stops; the buffers are freed unless a stuck driver still holds them.
        public void Dispose() { Abort(); }
    }
}
