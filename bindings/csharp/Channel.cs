// Channel.cs: one channel as the driver describes it.
namespace Tonegate
{
    public sealed class Channel
    {
        public int Index { get; private set; }
        public bool IsInput { get; private set; }
        public string Name { get; private set; }
        public int Group { get; private set; }
        public int Type { get; private set; }          // the ASIO sample type value
        public bool IsActive { get; private set; }

        internal Channel(ChannelInfo info)
        {
            Index = info.Channel;
            IsInput = info.IsInput != 0;
            Name = info.Name;
            Group = info.ChannelGroup;
            Type = info.Type;
            IsActive = info.IsActive != 0;
        }

        // Its sample format; null for a type without a PCM width.
        public SampleFormat Format { get { return Samples.Format(Type); } }
        public string TypeName { get { return Samples.TypeName(Type); } }

        public override string ToString()
        {
            return (IsInput ? "input " : "output ") + Index + " " + Name + " (" + TypeName + ")";
        }
    }
}
