// CaptureCases.cs: continuous capture through CaptureStream on the stepped pattern device.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Tonegate;

static partial class BindingTest
{
    const int PatternWidth = 3;  // the pattern device's inputs are Int24LSB

    static void GaplessCapture()
    {
        foreach (int block in new[] { Period * 3 / 2, Period, 1000 })
            using (var driver = Stepped("Stepped Pattern"))
            {
                var taken = new List<byte>();
                using (CaptureStream stream = driver.Capture(2, block))
                {
                    for (int b = 0; b < 200 * Period / block; ++b) taken.AddRange(stream.NextRaw()[0]);
                    Equal(0L, stream.Overrun[0], "nothing lost");
                }
                Same(SimMachine.Pattern(2, taken.Count, 0), taken.ToArray(), "blocks of " + block + " without a gap");
            }
        using (var driver = Stepped("Stepped Pattern"))
        using (CaptureStream stream = driver.Capture(new[] { 1, 3 }, Period * 3 / 2))
        {
            int[] sizes = { 1, 255, 256, 257, 1000, 7 };
            byte[][][] pieces = sizes.Select(n => stream.ReadRaw(n)).ToArray();
            for (int k = 0; k < 2; ++k)
                Same(SimMachine.Pattern(k == 0 ? 1 : 3, sizes.Sum() * PatternWidth, 0),
                     pieces.SelectMany(p => p[k]).ToArray(), "reads of any size, port " + k);
            double[][] floats = stream.Read(10);
            Equal(10, floats[0].Length, "frames as samples");
        }
    }

    static void CaptureAfterARecording()
    {
        using (var driver = Stepped("Stepped Pattern"))
        {
            driver.RecordRaw(0, 10);  // the port runs full and goes idle
            using (CaptureStream stream = driver.Capture(0, Period))
            {
                Same(SimMachine.Pattern(0, 2 * Period * PatternWidth, Period * PatternWidth),
                     stream.NextRaw()[0].Concat(stream.NextRaw()[0]).ToArray(), "a take of its own, from the next period");
                Equal(0L, stream.Overrun[0], "no gap counted from the recording");
            }
        }
    }

    static void OneCaptureAtATime()
    {
        // A capture stops as a whole: the end of one capture would end the other's inputs,
        // which would then wait for good. The second is refused, and the first goes on.
        using (var driver = Stepped("Stepped Pattern"))
        {
            var taken = new List<byte>();
            using (CaptureStream stream = driver.Capture(0, Period))
            {
                taken.AddRange(stream.NextRaw()[0]);
                var refused = new Action[] {
                    () => driver.Capture(1, Period),
                    () => driver.RecordRaw(1, Period),
                    () => driver.PlayRecordAsync(0, new double[Period], 1).Wait(),
                };
                foreach (Action other in refused)
                {
                    Exception e = Throws<Exception>(other);
                    if (e is AggregateException) e = e.InnerException;
                    True(e is InvalidOperationException && e.Message.Contains("a capture stream of input 0 runs"), "refused: " + e.Message);
                }
                for (int b = 0; b < 3; ++b) taken.AddRange(stream.NextRaw()[0]);
            }
            Same(SimMachine.Pattern(0, taken.Count, 0), taken.ToArray(), "the first capture goes on");
            var cancel = new CancellationTokenSource();
            driver.Poll = () => Thread.Sleep(1);  // no period runs: the recording runs on
            Task<byte[]> recording = driver.RecordRawAsync(2, Period, cancel.Token);
            while (!Native.IsCaptureRunning()) Thread.Sleep(1);
            Exception late = Throws<InvalidOperationException>(() => driver.Capture(1, Period));
            True(late.Message.Contains("a recording runs"), "refused beside a recording: " + late.Message);
            cancel.Cancel();
            try { recording.Wait(); }
            catch (AggregateException) { }
            driver.Poll = SimMachine.Step;
            using (driver.Capture(1, Period)) { }  // once it has ended
        }
    }

    static void CaptureOverrun()
    {
        // Two buffers of 100 frames hold 200 of each period's 256: 56 frames find none, counted
        // when capture resumes after them.
        using (var driver = Stepped("Stepped Pattern"))
        {
            using (CaptureStream stream = driver.Capture(0, 100, false))
            {
                for (int b = 0; b < 20; ++b) stream.NextRaw();
                Equal(9L * 56, stream.Overrun[0], "the gaps of nine periods");
                stream.NextRaw();
                Equal(10L * 56, stream.Overrun[0], "and of the tenth");
            }
            using (CaptureStream stream = driver.Capture(0, 100))
            {
                var e = Throws<CaptureOverrunException>(() => { for (int b = 0; b < 20; ++b) stream.NextRaw(); });
                Equal(56L, e.Frames[0], "strict: the first gap");
                stream.Stop();
                True(!Native.IsPortCaptureRunning(0) && !Native.IsCaptureRunning(), "stopped");
                Throws<InvalidOperationException>(() => stream.NextRaw());
            }
        }
    }
}
