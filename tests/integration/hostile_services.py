#!/usr/bin/python3
"""Stand-ins for services that stop answering, for the stop tests.

  hostile_services.py journal SOCKET
      a journal socket that is bound and never read, its queue full from
      the start
  hostile_services.py bus SOCKET
      a session bus that accepts every connection and never answers
  hostile_services.py disk MOUNT BACKING CONTROL
      a FUSE file system over BACKING, mounted at MOUNT, whose writes block
      for as long as the file CONTROL exists (a disk or a share that hangs).
      As on a hard-mounted NFS share, a writer that is killed while it waits
      is let go: the write it waits in fails with EINTR

Each prints "ready" once it serves, and serves until it is killed.
"""
import errno
import os
import socket
import sys
import time


def ready():
    print("ready", flush=True)


def journal(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    s.bind(path)
    filler = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    filler.setblocking(False)
    try:
        while True:
            filler.sendto(b"MESSAGE=filler\n", path)
    except BlockingIOError:
        pass
    ready()
    while True:
        time.sleep(3600)


def bus(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    s.listen(64)
    ready()
    held = []
    while True:
        conn, _ = s.accept()
        held.append(conn)


def disk(mount, backing, control):
    import ctypes
    import fuse

    fuse.fuse_python_api = (0, 2)
    libc = ctypes.CDLL(None, use_errno=True)

    def real(path):
        return os.path.join(backing, path.lstrip("/"))

    def wait_while_hung():
        # libfuse signals the thread of a request the kernel interrupted;
        # the C sleep returns early then, where Python's own would resume.
        while os.path.exists(control):
            if libc.usleep(50000) != 0 and ctypes.get_errno() == errno.EINTR:
                raise OSError(errno.EINTR, "interrupted")

    class File:
        def __init__(self, path, flags, *mode):
            self.fd = os.open(real(path), flags, *mode)

        def read(self, size, offset):
            return os.pread(self.fd, size, offset)

        def write(self, buf, offset):
            wait_while_hung()
            return os.pwrite(self.fd, buf, offset)

        def fgetattr(self):
            return os.fstat(self.fd)

        def ftruncate(self, size):
            os.ftruncate(self.fd, size)

        def flush(self):
            return 0

        def fsync(self, isfsyncfile):
            wait_while_hung()
            os.fsync(self.fd)

        def release(self, flags):
            os.close(self.fd)

    class Disk(fuse.Fuse):
        file_class = File

        def getattr(self, path):
            return os.lstat(real(path))

        def readdir(self, path, offset):
            for name in [".", ".."] + os.listdir(real(path)):
                yield fuse.Direntry(name)

        def mkdir(self, path, mode):
            os.mkdir(real(path), mode)

        def rmdir(self, path):
            os.rmdir(real(path))

        def unlink(self, path):
            os.unlink(real(path))

        def rename(self, old, new):
            os.rename(real(old), real(new))

        def chmod(self, path, mode):
            os.chmod(real(path), mode)

        def truncate(self, path, size):
            os.truncate(real(path), size)

        def utimens(self, path, accessed, modified):
            os.utime(real(path), ns=(accessed.tv_sec * 10**9 + accessed.tv_nsec,
                                     modified.tv_sec * 10**9 + modified.tv_nsec))

        def access(self, path, mode):
            if not os.access(real(path), mode):
                return -errno.EACCES

        def fsinit(self):
            ready()

    server = Disk()
    server.fuse_args.mountpoint = mount
    server.fuse_args.setmod("foreground")
    server.fuse_args.add("default_permissions")
    server.fuse_args.add("intr")
    server.main()


if __name__ == "__main__":
    kind, args = sys.argv[1], sys.argv[2:]
    {"journal": journal, "bus": bus, "disk": disk}[kind](*args)
