// Card.cs: the maker's USB card: presence, and in the 64-bit build its count and texts.
using System.Runtime.CompilerServices;
using System.Text;

namespace Tonegate
{
    public sealed class CardTexts
    {
        public string Manufacturer { get; internal set; }
        public string Product { get; internal set; }
        public string Serial { get; internal set; }
        public string Version { get; internal set; }  // the device release, "1.10"
    }

    public static class Card
    {
        public static bool IsPresent { get { Library.LoadFromEnvironment(); return Present(); } }

        // Cards attached [64-bit build].
        public static int Count { get { Library.LoadFromEnvironment(); return CardCount(); } }

        // The one attached card's texts [64-bit build]; null unless exactly one is attached.
        public static CardTexts Texts()
        {
            Library.LoadFromEnvironment();
            return ReadTexts();
        }

        // Mono binds the P/Invokes of a method when it compiles it: after the library is loaded.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static bool Present() { return Native.IsKvcardInsert(); }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int CardCount() { return Native.GetProductNum(); }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static CardTexts ReadTexts()
        {
            var manufacturer = new StringBuilder(256);
            var product = new StringBuilder(256);
            var serial = new StringBuilder(256);
            var version = new StringBuilder(8);
            if (!Native.GetManufacturerName(manufacturer, manufacturer.Capacity) ||
                !Native.GetProductName(product, product.Capacity) ||
                !Native.GetProductSerial(serial, serial.Capacity) || !Native.GetProductVersion(version))
                return null;
            return new CardTexts
            {
                Manufacturer = manufacturer.ToString(), Product = product.ToString(),
                Serial = serial.ToString(), Version = version.ToString()
            };
        }
    }
}
