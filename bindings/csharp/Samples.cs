// Samples.cs: ASIO sample types and conversion between arrays and a channel's raw bytes.
//
// The rules of tonegate-cli: integer samples map to [-1, 1) exactly (value / 2^(bits-1)),
// floats pass through. Converting to an integer type truncates toward minus infinity (no
// dither) and clips to the type's range (1.0 and above to the largest value); NaN becomes 0.
// Float32 targets round to the nearest float; floats are never clipped. MSB types are written
// big-endian, LSB types little-endian. The Int32 types with 16, 18, 20 or 24 significant bits
// hold the sample in the low bits of the 32-bit word, sign-extended; reading one looks at the
// significant bits only.
using System;
using System.Collections.Generic;

namespace Tonegate
{
    public sealed class SampleFormat
    {
        public int Type { get; private set; }       // the ASIO sample type value
        public string Name { get; private set; }    // "Int32LSB24"
        public int Width { get; private set; }      // bytes per sample
        public int Bits { get; private set; }       // significant bits (32 or 64 for floats)
        public bool IsFloat { get; private set; }
        public bool BigEndian { get; private set; }

        internal SampleFormat(int type, string name, int width, int bits, bool isFloat, bool bigEndian)
        {
            Type = type; Name = name; Width = width; Bits = bits; IsFloat = isFloat; BigEndian = bigEndian;
        }

        public override string ToString() { return Name; }
    }

    public static class Samples
    {
        static readonly Dictionary<int, SampleFormat> formats = new Dictionary<int, SampleFormat>();

        static Samples()
        {
            Add(0, "Int16MSB", 2, 16, false, true);
            Add(1, "Int24MSB", 3, 24, false, true);
            Add(2, "Int32MSB", 4, 32, false, true);
            Add(3, "Float32MSB", 4, 32, true, true);
            Add(4, "Float64MSB", 8, 64, true, true);
            Add(8, "Int32MSB16", 4, 16, false, true);
            Add(9, "Int32MSB18", 4, 18, false, true);
            Add(10, "Int32MSB20", 4, 20, false, true);
            Add(11, "Int32MSB24", 4, 24, false, true);
            Add(16, "Int16LSB", 2, 16, false, false);
            Add(17, "Int24LSB", 3, 24, false, false);
            Add(18, "Int32LSB", 4, 32, false, false);
            Add(19, "Float32LSB", 4, 32, true, false);
            Add(20, "Float64LSB", 8, 64, true, false);
            Add(24, "Int32LSB16", 4, 16, false, false);
            Add(25, "Int32LSB18", 4, 18, false, false);
            Add(26, "Int32LSB20", 4, 20, false, false);
            Add(27, "Int32LSB24", 4, 24, false, false);
        }

        static void Add(int type, string name, int width, int bits, bool isFloat, bool bigEndian)
        {
            formats[type] = new SampleFormat(type, name, width, bits, isFloat, bigEndian);
        }

        // The format of an ASIO sample type; null for one without a PCM width (DSD, unknown).
        public static SampleFormat Format(int type)
        {
            SampleFormat f;
            return formats.TryGetValue(type, out f) ? f : null;
        }

        // "Int32LSB24", or "type 32" for a type without a format.
        public static string TypeName(int type)
        {
            SampleFormat f = Format(type);
            return f != null ? f.Name : "type " + type;
        }

        public static IEnumerable<SampleFormat> All { get { return formats.Values; } }

        // Full-scale floats as the bytes of format f.
        public static byte[] Encode(SampleFormat f, double[] samples)
        {
            Require(f);
            byte[] raw = new byte[samples.Length * f.Width];
            for (int i = 0; i < samples.Length; ++i) Store(f, Word(f, samples[i]), raw, i * f.Width);
            return raw;
        }

        public static byte[] Encode(SampleFormat f, float[] samples)
        {
            return Encode(f, Array.ConvertAll(samples, x => (double)x));
        }

        // Integer sample values of f's type (Int32LSB24: -2^23 to 2^23 - 1) as its bytes.
        public static byte[] EncodeInt(SampleFormat f, int[] values)
        {
            Require(f);
            if (f.IsFloat) throw new ArgumentException("integer samples for a " + f.Name + " channel: give floats");
            long top = 1L << (f.Bits - 1);
            byte[] raw = new byte[values.Length * f.Width];
            for (int i = 0; i < values.Length; ++i)
            {
                if (values[i] < -top || values[i] >= top)
                    throw new ArgumentOutOfRangeException("values", "sample " + values[i] + " is outside " + f.Name + "'s range");
                Store(f, (ulong)(long)values[i], raw, i * f.Width);
            }
            return raw;
        }

        // Bytes of format f as full-scale floats.
        public static double[] Decode(SampleFormat f, byte[] raw)
        {
            Require(f);
            double[] samples = new double[raw.Length / f.Width];
            for (int i = 0; i < samples.Length; ++i)
            {
                ulong word = Load(f, raw, i * f.Width);
                if (f.IsFloat)
                    samples[i] = f.Width == 4 ? BitConverter.ToSingle(BitConverter.GetBytes((uint)word), 0)
                                              : BitConverter.Int64BitsToDouble((long)word);
                else
                    samples[i] = SignExtend(f, word) / (double)(1L << (f.Bits - 1));
            }
            return samples;
        }

        // Bytes of an integer format f as its sample values (significant bits, sign-extended).
        public static int[] DecodeInt(SampleFormat f, byte[] raw)
        {
            Require(f);
            if (f.IsFloat) throw new ArgumentException("a " + f.Name + " channel has no integer samples");
            int[] values = new int[raw.Length / f.Width];
            for (int i = 0; i < values.Length; ++i) values[i] = (int)SignExtend(f, Load(f, raw, i * f.Width));
            return values;
        }

        static void Require(SampleFormat f)
        {
            if (f == null) throw new ArgumentException("the channel's sample type has no PCM format: use raw bytes");
        }

        static ulong Word(SampleFormat f, double x)
        {
            if (f.IsFloat)
                return f.Width == 4 ? BitConverter.ToUInt32(BitConverter.GetBytes((float)x), 0)
                                    : (ulong)BitConverter.DoubleToInt64Bits(x);
            double top = Math.Pow(2, f.Bits - 1);
            double scaled = Math.Floor(x * top);
            long value = double.IsNaN(scaled) ? 0 : scaled >= top ? (long)top - 1 : scaled < -top ? -(long)top : (long)scaled;
            return (ulong)value;
        }

        static long SignExtend(SampleFormat f, ulong word)
        {
            ulong mask = (1UL << f.Bits) - 1, sign = 1UL << (f.Bits - 1);
            return (long)((word & mask) ^ sign) - (long)sign;
        }

        static void Store(SampleFormat f, ulong word, byte[] raw, int at)
        {
            for (int i = 0; i < f.Width; ++i)
                raw[at + i] = (byte)(word >> (8 * (f.BigEndian ? f.Width - 1 - i : i)));
        }

        static ulong Load(SampleFormat f, byte[] raw, int at)
        {
            ulong word = 0;
            for (int i = 0; i < f.Width; ++i)
                word |= (ulong)raw[at + i] << (8 * (f.BigEndian ? f.Width - 1 - i : i));
            return word;
        }
    }
}
