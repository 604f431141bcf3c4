// Ver arquivos.hpp.
#include "core/database/arquivos.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/comum/erros.hpp"
#include "core/database/database.hpp"

namespace quelta::database::arquivos {

namespace fs = std::filesystem;

// Appends to the whole name instead of replacing the extension: "loja.db" with "-wal" gives
// "loja.db-wal", the name SQLite looks for.
fs::path com_sufixo(const fs::path& p, std::string_view sufixo) { return fs::path(p.string() + std::string(sufixo)); }

// Reads errno itself, so it must still hold the failing call's value on entry.
void falha_arquivo(const std::string& o_que, const fs::path& p) {
  throw FalhaExternaError(o_que + " " + p.string() + ": " + std::strerror(errno));
}

namespace {

void fsync_de(const fs::path& p, int flags) {
  // With O_DIRECTORY in flags, open fails if the path is not a directory.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) falha_arquivo("Não foi possível abrir", p);
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) falha_arquivo("Não foi possível gravar no disco", p);
}

}  // namespace

void sincronizar(const fs::path& arquivo) { fsync_de(arquivo, 0); }
void sincronizar_pasta(const fs::path& pasta) { fsync_de(pasta, O_DIRECTORY); }

// A leftover attachment alone counts as existing, so nome_livre never offers a name where a new
// database would sit beside an old WAL.
bool existe_com_anexos(const fs::path& banco) {
  if (fs::exists(banco)) return true;
  for (const char* a : ANEXOS)
    if (fs::exists(com_sufixo(banco, a))) return true;
  return false;
}

void remover_com_anexos(const fs::path& banco) {
  // fs::remove returns false for a missing file, so absent attachments are not an error.
  for (const char* a : ANEXOS) fs::remove(com_sufixo(banco, a));
  fs::remove(banco);
}

fs::path nome_livre(const fs::path& base) {
  if (!existe_com_anexos(base)) return base;
  // If base is taken and base.2 has only a "-wal" left, the result is base.3. Nothing is created
  // here, so the name is not reserved.
  for (int n = 2;; ++n) {
    fs::path p = com_sufixo(base, "." + std::to_string(n));
    if (!existe_com_anexos(p)) return p;
  }
}

void renomear_com_tentativas(const fs::path& de, const fs::path& para) {
  for (int tentativa = 1;; ++tentativa) {
    std::error_code ec;
    fs::rename(de, para, ec);
    if (!ec) return;
    const bool permissao = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
                           ec == std::errc::device_or_resource_busy;
    // The last attempt throws without sleeping; errors outside the three above throw on the first.
    if (!permissao || tentativa >= TENTATIVAS_ESQUEMA)
      throw fs::filesystem_error("Não foi possível renomear o banco", de, para, ec);
    // O programa de ponto de venda ainda pode estar com o arquivo aberto.
    std::this_thread::sleep_for(std::chrono::milliseconds(500 * tentativa));
  }
}

// Os anexos vão antes: uma queda no meio deixa o principal no nome antigo, e quem o abrir
// depois não encontra um WAL de outro arquivo ao lado dele.
void mover_com_anexos(const fs::path& de, const fs::path& para) {
  // Attachments take the target's full name, so "loja.db-wal" becomes "loja.db.bak-wal" when the
  // target is "loja.db.bak".
  for (const char* a : ANEXOS)
    if (fs::exists(com_sufixo(de, a))) renomear_com_tentativas(com_sufixo(de, a), com_sufixo(para, a));
  renomear_com_tentativas(de, para);
}

TravaPasta::TravaPasta(const fs::path& pasta, int espera_ms, const std::string& mensagem) {
  fd_ = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) falha_arquivo("Não foi possível abrir a pasta", pasta);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
  // LOCK_NB makes this a poll every 50 ms, so the deadline can be honoured; even with espera_ms at
  // 0 the lock is tried once.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int erro = errno;
    if ((erro != EWOULDBLOCK && erro != EINTR) || std::chrono::steady_clock::now() >= limite) {
      ::close(fd_);
      if (erro != EWOULDBLOCK && erro != EINTR) {
        // close may have changed errno, and falha_arquivo builds its message from it.
        errno = erro;
        falha_arquivo("Não foi possível travar a pasta", pasta);
      }
      throw FalhaExternaError(mensagem);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Closing the descriptor releases the flock. A constructor that throws never gets here, hence its
// own close.
TravaPasta::~TravaPasta() { ::close(fd_); }

}  // namespace quelta::database::arquivos
