// Library.cs: which tonegate library the declarations of Native bind, and which exports it has.
//
// By default the runtime finds tonegate.dll as for any P/Invoke: the package's
// runtimes/win-x64/native or runtimes/win-x86/native, or beside the application. Library.Load
// (or the environment variable TONEGATE_LIBRARY, which Driver, Card and HasExport read first)
// loads the library from a path instead, before the first call: on .NET Core and .NET 5 or
// later through the runtime's import resolver; elsewhere the module loaded by path is the one
// the name "tonegate" then binds (Windows reuses a loaded module of that name; natively the
// library's soname is libtonegate.so). Mono binds a method's P/Invokes when it compiles the
// method: a program that calls Native directly there loads the library in a method before.
using System;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Tonegate
{
    public static class Library
    {
        public const string EnvironmentVariable = "TONEGATE_LIBRARY";

        static readonly object gate = new object();
        static IntPtr handle;
        static bool resolverSet;

        // The path given to Load (or by TONEGATE_LIBRARY); null when the runtime chooses.
        public static string Path { get; private set; }

        static bool OnWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        // Loads the library at path for every declaration of Native. A process keeps the
        // library it has loaded: a second Load of another path throws InvalidOperationException.
        public static void Load(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            lock (gate)
            {
                if (handle != IntPtr.Zero)
                {
                    if (Path != null && System.IO.Path.GetFullPath(path) == System.IO.Path.GetFullPath(Path)) return;
                    throw new InvalidOperationException("tonegate already uses " + (Path ?? "tonegate.dll"));
                }
                IntPtr loaded = OnWindows ? LoadLibraryW(path) : dlopen(path, RtldNow);
                if (loaded == IntPtr.Zero)
                    throw new DllNotFoundException("cannot load the tonegate library " + path + (OnWindows
                        ? " (error " + Marshal.GetLastWin32Error() + "; it must be the DLL of the process's bitness)"
                        : ": " + Marshal.PtrToStringAnsi(dlerror())));
                handle = loaded;
                Path = path;
                SetResolver();
            }
        }

        // Loads the library that TONEGATE_LIBRARY names, once; nothing when it is not set.
        public static void LoadFromEnvironment()
        {
            string path = Environment.GetEnvironmentVariable(EnvironmentVariable);
            lock (gate)
                if (handle == IntPtr.Zero && !string.IsNullOrEmpty(path)) Load(path);
        }

        // Whether the library has an export of this name (the builds differ: see Native).
        public static bool HasExport(string name)
        {
            lock (gate)
            {
                LoadFromEnvironment();
                if (handle == IntPtr.Zero)
                {
                    // The library the declarations bind, found as the runtime finds it for them
                    // (the package's runtimes folder, beside the assembly), then named: the
                    // loaded module answers to its name.
                    try
                    {
                        Marshal.Prelink(typeof(Native).GetMethod("getAsioDriverCount"));
                    }
                    catch (DllNotFoundException e)
                    {
                        throw new DllNotFoundException("tonegate library not found: " + e.Message, e);
                    }
                    handle = OnWindows ? LoadLibraryW("tonegate.dll") : dlopen("libtonegate.so", RtldNow);
                }
                if (handle == IntPtr.Zero) throw new DllNotFoundException("tonegate library not found");
                return (OnWindows ? GetProcAddress(handle, name) : dlsym(handle, name)) != IntPtr.Zero;
            }
        }

        // .NET Core 3 and later: "tonegate" resolves to the loaded handle for this assembly. The
        // resolver API is newer than netstandard2.0, hence reflection; other runtimes lack it.
        static void SetResolver()
        {
            if (resolverSet) return;
            Type nativeLibrary = Type.GetType("System.Runtime.InteropServices.NativeLibrary");
            Type resolverType = Type.GetType("System.Runtime.InteropServices.DllImportResolver");
            if (nativeLibrary == null || resolverType == null) return;
            MethodInfo set = nativeLibrary.GetMethod("SetDllImportResolver");
            MethodInfo resolve = typeof(Library).GetMethod("Resolve", BindingFlags.NonPublic | BindingFlags.Static);
            set.Invoke(null, new object[] { typeof(Library).Assembly, Delegate.CreateDelegate(resolverType, resolve) });
            resolverSet = true;
        }

        static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath)
        {
            return name == Native.Dll ? handle : IntPtr.Zero;
        }

        const int RtldNow = 2;

        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string path);

        [DllImport("kernel32", CharSet = CharSet.Ansi, ExactSpelling = true)]
        static extern IntPtr GetProcAddress(IntPtr module, string name);

        [DllImport("libdl.so.2")]
        static extern IntPtr dlopen(string path, int flags);

        [DllImport("libdl.so.2")]
        static extern IntPtr dlsym(IntPtr module, string name);

        [DllImport("libdl.so.2")]
        static extern IntPtr dlerror();
    }
}
