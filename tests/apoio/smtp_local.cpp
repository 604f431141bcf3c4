/*
 * Supplies a test certificate authority and a local SMTP server, run as a Python child process,
 * for e-mail tests. The authority must be built first when the server uses TLS, since its
 * certificate and key paths go on the command line. Messages, envelopes and logins are then read
 * from the mailbox folder, and another script turns a stored message into JSON.
 */
#include "tests/apoio/smtp_local.hpp"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/processo.hpp"

namespace apoio {

namespace fs = std::filesystem;

namespace {

// Os scripts Python ficam ao lado deste arquivo.
fs::path script(const char* nome) { return fs::path(__FILE__).parent_path() / nome; }

void rodar(const std::string& comando) {
  int st = 0;
  std::string saida = executar(comando + " 2>&1", &st);
  if (st != 0) throw std::runtime_error("falhou: " + comando + "\n" + saida);
}

}  // namespace

// Everything is made with openssl in the given folder: a self-signed authority, then a key and
// request for localhost, then the server certificate signed by that authority. The order matters,
// as signing needs the authority's files, the request and ext.cnf.
AutoridadeTeste::AutoridadeTeste(const fs::path& pasta) : pasta_(pasta) {
  fs::create_directories(pasta_);
  const std::string p = aspas_shell(pasta_.string()) + "/";
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
  rodar("openssl req -x509" + ec + " -keyout " + p + "ca.key -out " + p +
        "ca.pem -days 2 -subj '/CN=Quelta Teste CA' -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign");
  std::ofstream(pasta_ / "ext.cnf") << "subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n";
  rodar("openssl req" + ec + " -keyout " + p + "servidor.key -out " + p +
        "servidor.csr -subj '/CN=localhost'");
  rodar("openssl x509 -req -in " + p + "servidor.csr -CA " + p + "ca.pem -CAkey " + p +
        "ca.key -CAcreateserial -days 2 -extfile " + p + "ext.cnf -out " + p + "servidor.pem");
}

SmtpLocal::SmtpLocal(const fs::path& caixa, ModoSmtp modo, const AutoridadeTeste* ca,
                     const std::string& usuario, const std::string& senha)
    : caixa_(caixa) {
  fs::create_directories(caixa_);
  // exec makes Python replace the shell that popen starts, so the later pclose waits for the
  // server itself.
  std::string cmd = "exec /usr/bin/python3 " + aspas_shell(script("smtp_local.py").string()) + " " +
                    aspas_shell(caixa_.string());
  // The arguments are positional: mailbox, mode, certificate and key only for the TLS modes, then
  // user and password only when a user is given. A TLS mode without an authority throws before any
  // process is started.
  cmd += modo == ModoSmtp::Claro ? " claro" : modo == ModoSmtp::StartTls ? " starttls" : " tls";
  if (modo != ModoSmtp::Claro) {
    if (ca == nullptr) throw std::invalid_argument("TLS sem certificado");
    cmd += " " + aspas_shell(ca->certificado().string()) + " " + aspas_shell(ca->chave().string());
  }
  if (!usuario.empty()) cmd += " " + aspas_shell(usuario) + " " + aspas_shell(senha);
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) throw std::runtime_error("popen falhou: " + cmd);
  saida_ = f;
  // This read blocks until the script prints its process id and port, so a constructed object has
  // a server to talk to. If the script exits early, fewer than two numbers are read and the
  // constructor throws.
  if (std::fscanf(f, "%d %d", &pid_, &porta_) != 2) {
    pclose(f);
    throw std::runtime_error("o servidor SMTP de teste não subiu: " + cmd);
  }
}

SmtpLocal::~SmtpLocal() {
  // The signal has to come first, because pclose waits for the process to end.
  if (pid_ > 0) kill(pid_, SIGTERM);
  if (saida_ != nullptr) pclose(static_cast<FILE*>(saida_));
}

std::vector<fs::path> SmtpLocal::mensagens() const {
  std::vector<std::pair<int, fs::path>> r;
  // The file name is used as a number, so 10.eml sorts after 2.eml, which text order would
  // reverse. An .eml whose name does not start with a number makes std::stoi throw.
  for (const auto& e : fs::directory_iterator(caixa_))
    if (e.path().extension() == ".eml") r.push_back({std::stoi(e.path().stem().string()), e.path()});
  std::sort(r.begin(), r.end());
  std::vector<fs::path> caminhos;
  for (auto& [n, p] : r) caminhos.push_back(p);
  return caminhos;
}

nlohmann::json SmtpLocal::envelope(const fs::path& eml) const {
  // The envelope sits beside the message under the same name: 3.eml is described by 3.json.
  return nlohmann::json::parse(apoio::ler_arquivo(fs::path(eml).replace_extension(".json")));
}

std::string SmtpLocal::logins() const {
  return fs::exists(caixa_ / "logins.txt") ? apoio::ler_arquivo(caixa_ / "logins.txt") : "";
}

nlohmann::json ler_email(const fs::path& eml, const fs::path& pasta) {
  int st = 0;
  // Standard error is not merged here, since the output must parse as pure JSON.
  const std::string saida = executar("/usr/bin/python3 " + aspas_shell(script("ler_email.py").string()) +
                                         " " + aspas_shell(eml.string()) + " " + aspas_shell(pasta.string()),
                                     &st);
  if (st != 0) throw std::runtime_error("ler_email.py falhou com " + eml.string());
  return nlohmann::json::parse(saida);
}

}  // namespace apoio
