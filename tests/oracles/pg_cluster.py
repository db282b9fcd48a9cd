"""A PostgreSQL cluster for one test: made in the test's folder, reached on
a unix socket there, stopped by the test's cleanup."""
import os
import shutil
import subprocess

PG_BIN = "/usr/lib/postgresql/15/bin"


def start(test, folder):
    """Starts a cluster in FOLDER/pg for the unittest case TEST; returns the
    psql command that reaches it."""
    test.assertTrue(os.path.exists(PG_BIN + "/initdb"), "postgresql is not installed")
    data = os.path.join(folder, "pg")
    os.makedirs(data)
    as_pg = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []
    if as_pg:
        shutil.chown(folder, "postgres")
        shutil.chown(data, "postgres")
    subprocess.run(as_pg + [PG_BIN + "/initdb", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                            "--locale=C", "-D", data], check=True, capture_output=True)
    # The server's output goes to a log: a captured pipe would stay open.
    subprocess.run(as_pg + [PG_BIN + "/pg_ctl", "-D", data, "-l", data + "/log", "-o",
                            "-k %s -c listen_addresses=''" % folder, "-w", "start"],
                   check=True, capture_output=True)
    test.addCleanup(subprocess.run, as_pg + [PG_BIN + "/pg_ctl", "-D", data, "-m", "fast",
                                             "stop"], capture_output=True)
    # Clients of other users reach the socket.
    os.chmod(folder, 0o755)
    return ["psql", "-X", "-h", folder, "-U", "postgres", "-d", "postgres",
            "-v", "ON_ERROR_STOP=1", "-q"]
