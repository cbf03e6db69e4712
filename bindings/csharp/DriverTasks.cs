// DriverTasks.cs: the stream helpers as Tasks, and the streams a Driver ends when it finishes.
//
//     double[] back = await driver.PlayRecordAsync(0, tone, 0, 0, token);
//
// Each runs the helper of the same name on a thread of its own; cancelling the token stops its
// ports (nothing is written afterwards) and the Task ends as cancelled. The binding's calls into
// the library take turns (Driver.Gate), so the caller may go on using the Driver meanwhile.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;

namespace Tonegate
{
    // A stream that its Driver stops when it finishes or is released.
    internal interface IDriverStream
    {
        void Abort();
    }

    public sealed partial class Driver
    {
        readonly List<WeakReference> streams = new List<WeakReference>();
        int recordings;  // Record and PlayRecord calls under way

        // Capture stops as a whole (StopCapture ends every input's), so the end of a capture
        // stream would silently end any other capture, and a recording cut short would end a
        // stream's inputs: no capture beside a stream. Under Gate.
        void CaptureAlone(string call)
        {
            CaptureStream open = streams.Select(w => w.Target as CaptureStream).FirstOrDefault(s => s != null && s.Running);
            if (open != null)
                throw new InvalidOperationException(call + ": a capture stream of input " + string.Join(", ", open.Ports) +
                                                    " runs, and capture stops as a whole: stop it first, or capture every input in one stream");
            if (call == "Capture" && recordings > 0)
                throw new InvalidOperationException(call + ": a recording runs, and capture stops as a whole: wait for it or cancel it first");
        }

        T Track<T>(T stream) where T : IDriverStream
        {
            lock (Gate)
            {
                streams.RemoveAll(w => !w.IsAlive);
                streams.Add(new WeakReference(stream));
            }
            return stream;
        }

        void EndStreams()
        {
            List<IDriverStream> open;
            lock (Gate)
            {
                open = streams.Select(w => w.Target as IDriverStream).Where(s => s != null).ToList();
                streams.Clear();
            }
            foreach (IDriverStream stream in open) stream.Abort();
        }

        static Task<T> Run<T>(Func<T> body, CancellationToken token)
        {
            return Task.Factory.StartNew(body, token, TaskCreationOptions.LongRunning, TaskScheduler.Default);
        }

        public Task PlayAsync(int port, byte[] raw, CancellationToken token = default(CancellationToken))
        {
            NotNull(raw, "raw");
            return Run(() => Stream("Play", new[] { port }, new[] { raw }, new int[0], 0, token), token);
        }

        public Task PlayAsync(int port, double[] samples, CancellationToken token = default(CancellationToken))
        {
            return PlayAsync(port, Samples.Encode(PortFormat(false, port), NotNull(samples, "samples")), token);
        }

        public Task PlayAsync(int[] ports, double[][] samples, CancellationToken token = default(CancellationToken))
        {
            byte[][] raw = Encode(ports, samples);
            return Run(() => Stream("Play", ports, raw, new int[0], 0, token), token);
        }

        public Task<byte[]> RecordRawAsync(int port, int frames, CancellationToken token = default(CancellationToken))
        {
            PortFormat(true, port);
            return Run(() => Stream("Record", new int[0], new byte[0][], new[] { port }, frames, token)[0], token);
        }

        public Task<double[]> RecordAsync(int port, int frames, CancellationToken token = default(CancellationToken))
        {
            SampleFormat f = PortFormat(true, port);
            return Run(() => Samples.Decode(f, Stream("Record", new int[0], new byte[0][], new[] { port }, frames, token)[0]), token);
        }

        public Task<double[][]> RecordAsync(int[] ports, int frames, CancellationToken token = default(CancellationToken))
        {
            PortFormats(true, ports);
            return Run(() => Decode(ports, Stream("Record", new int[0], new byte[0][], ports, frames, token)), token);
        }

        public Task<double[]> PlayRecordAsync(int outPort, double[] samples, int inPort, int frames = 0,
                                              CancellationToken token = default(CancellationToken))
        {
            byte[] raw = Samples.Encode(PortFormat(false, outPort), NotNull(samples, "samples"));
            SampleFormat f = PortFormat(true, inPort);
            int recorded = frames == 0 ? samples.Length : frames;
            return Run(() => Samples.Decode(f, Stream("PlayRecord", new[] { outPort }, new[] { raw }, new[] { inPort }, recorded, token)[0]), token);
        }

        public Task<double[][]> PlayRecordAsync(int[] outPorts, double[][] samples, int[] inPorts, int frames,
                                                CancellationToken token = default(CancellationToken))
        {
            byte[][] raw = Encode(outPorts, samples);
            PortFormats(true, NotNull(inPorts, "inPorts"));
            return Run(() => Decode(inPorts, Stream("PlayRecord", outPorts, raw, inPorts, frames, token)), token);
        }
    }
}
