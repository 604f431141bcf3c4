/*
 * Brings up a disposable PostgreSQL server inside one temporary folder, which holds the
 * certificates, the data, the log and the socket. The constructor runs strictly in order: folder,
 * port, password file, certificates, initdb, configuration, start; each step uses files or values
 * from earlier ones, and a failing command throws with its output. Queries go through psql over
 * the socket in that folder, while other clients can use TCP on the loopback port. As root, the
 * server commands and psql carry a prefix that switches to nobody.
 */
#include "tests/apoio/postgres.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "tests/apoio/processo.hpp"

namespace fs = std::filesystem;

namespace apoio {

namespace {

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. The
// socket is closed before returning so that the server can bind the same number.
int porta_livre() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t n = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    ::close(s);
    throw std::runtime_error("sem porta livre");
  }
  ::close(s);
  return ntohs(a.sin_port);
}

// The newest of the listed versions wins, and a version counts as present only if its initdb
// exists.
fs::path binarios() {
  for (const char* v : {"17", "16", "15"})
    if (fs::exists(fs::path("/usr/lib/postgresql") / v / "bin/initdb"))
      return fs::path("/usr/lib/postgresql") / v / "bin";
  throw std::runtime_error("PostgreSQL não instalado (scripts/dependencias)");
}

void rodar(const std::string& cmd) {
  int st = 0;
  std::string saida = executar(cmd + " 2>&1", &st);
  if (st != 0) throw std::runtime_error("falhou: " + cmd + "\n" + saida);
}

}  // namespace

PostgresTeste::PostgresTeste() {
  char modelo[] = "/tmp/quelta_pg_XXXXXX";
  if (!::mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
  pasta_ = modelo;
  const fs::path bin = binarios();
  if (::geteuid() == 0) {
    // Os programas do servidor rodam como nobody a partir da pasta do próprio agrupamento: a pasta
    // atual do teste (o build de um clone numa pasta 0700) nobody nem consegue abrir, e o psql
    // avisaria disso na saída que o teste compara.
    prefixo_ = "cd " + aspas_shell(pasta_.string()) + " && runuser -u nobody -- ";
    // mkdtemp creates the folder with mode 0700 for its owner, so nobody could not enter it
    // without this change of owner.
    rodar("chown nobody " + aspas_shell(pasta_.string()));
  }
  porta_ = porta_livre();
  // p is already quoted, and suffixes are glued on after the closing quote: '/tmp/x'/log is still
  // a single word for the shell.
  const std::string p = aspas_shell(pasta_.string());
  { std::ofstream(pasta_ / "senha") << senha_ << "\n"; }
  // Autoridade e certificado do servidor para "localhost" e 127.0.0.1.
  rodar("(cd " + p + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=CA-teste"
        " -keyout ca.key -out ca.crt && openssl req -newkey rsa:2048 -nodes -subj /CN=localhost"
        " -keyout server.key -out server.csr && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1'"
        " > san.ext && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial"
        " -days 2 -extfile san.ext -out server.crt && chmod 600 server.key ca.key" +
        (prefixo_.empty() ? std::string() : " && chown nobody server.key server.crt senha ca.crt") + ")");
  const std::string dados = aspas_shell((pasta_ / "dados").string());
  // Connections over the local socket are trusted, which lets psql work without a password; TCP
  // connections must authenticate with the password from the file.
  rodar(prefixo_ + (bin / "initdb").string() + " -D " + dados + " -U postgres --pwfile=" + p +
        "/senha --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8");
  {
    // Appending is enough because PostgreSQL uses the last value given for a setting. Durability
    // is switched off for speed, which is acceptable only because the data is thrown away.
    std::ofstream c(pasta_ / "dados/postgresql.conf", std::ios::app);
    c << "listen_addresses = '127.0.0.1'\nport = " << porta_ << "\nunix_socket_directories = '"
      << pasta_.string() << "'\nssl = on\nssl_cert_file = '" << (pasta_ / "server.crt").string()
      << "'\nssl_key_file = '" << (pasta_ / "server.key").string()
      << "'\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\nmax_connections = 60\n";
  }
  // -w makes pg_ctl wait until startup has finished, so the object is ready for queries once
  // constructed.
  rodar(prefixo_ + (bin / "pg_ctl").string() + " -D " + dados + " -l " + p + "/log -w start");
}

// An immediate stop skips the orderly shutdown, as the data is about to be deleted. The server
// must stop before its folder is removed; the exit code and removal errors are ignored.
PostgresTeste::~PostgresTeste() {
  int st = 0;
  executar(prefixo_ + (binarios() / "pg_ctl").string() + " -D " +
               aspas_shell((pasta_ / "dados").string()) + " -m immediate -w stop >/dev/null 2>&1",
           &st);
  std::error_code e;
  fs::remove_all(pasta_, e);
}

std::string PostgresTeste::psql(const std::string& banco, const std::string& sql) const {
  int st = 0;
  // A folder given to -h selects the Unix socket in it. -X skips the user's psqlrc, and -q -A -t
  // leave just the values, so "SELECT 1" returns "1" once the final newline is trimmed.
  std::string saida = executar(prefixo_ + "psql -X -q -A -t -v ON_ERROR_STOP=1 -h " +
                                   aspas_shell(pasta_.string()) + " -p " + std::to_string(porta_) +
                                   " -U postgres -d " + aspas_shell(banco) + " -c " +
                                   aspas_shell(sql) + " 2>&1",
                               &st);
  if (st != 0) throw std::runtime_error("psql: " + saida);
  while (!saida.empty() && saida.back() == '\n') saida.pop_back();
  return saida;
}

void PostgresTeste::criar_banco(const std::string& nome) {
  // CREATE DATABASE needs a connection to an existing database, hence "postgres"; the double
  // quotes preserve upper and lower case in the name.
  psql("postgres", "CREATE DATABASE \"" + nome + "\"");
}

}  // namespace apoio
