// Gravação segura. O temporário fica na mesma pasta do destino (o rename só é atômico dentro do
// mesmo sistema de arquivos) e tem o nome ".quelta-tmp-{pid}-{n}": o prefixo diz que é nosso, e o
// pid diz se o dono ainda vive. Um temporário cujo processo morreu (queda de energia, programa
// encerrado à força) é lixo nosso e sai na próxima gravação naquela pasta.
#include "core/comum/arquivo.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace quelta::arquivo {

namespace fs = std::filesystem;

namespace {

constexpr const char* PREFIXO_TEMPORARIO = ".quelta-tmp-";
constexpr int MAXIMO_LINKS = 40;       // como o núcleo: além disso é um laço de links
constexpr int MAXIMO_NOVOS_NOMES = 999;

[[noreturn]] void falhar(const std::string& motivo) {
  throw GravacaoArquivoError("Não foi possível gravar o arquivo: " + motivo);
}
[[noreturn]] void falhar_errno(int erro) { falhar(erro_do_sistema(erro)); }

// O destino final: segue os links simbólicos até um nome que não é link. `existe` diz se há algo
// com esse nome; `info` é o lstat dele.
struct Destino {
  fs::path caminho;
  bool existe = false;
  struct stat info {};
};

Destino resolver(const fs::path& pedido) {
  Destino d;
  d.caminho = pedido;
  for (int i = 0; i <= MAXIMO_LINKS; ++i) {
    if (::lstat(d.caminho.c_str(), &d.info) != 0) {
      if (errno == ENOENT) return d;  // nome novo (também o alvo de um link pendente)
      falhar_errno(errno);
    }
    if (!S_ISLNK(d.info.st_mode)) {
      d.existe = true;
      return d;
    }
    std::string alvo(static_cast<size_t>(d.info.st_size > 0 ? d.info.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(d.caminho.c_str(), alvo.data(), alvo.size());
    if (n < 0) falhar_errno(errno);
    alvo.resize(static_cast<size_t>(n));
    fs::path p(alvo);
    d.caminho = p.is_absolute() ? p : d.caminho.parent_path() / p;
  }
  falhar_errno(ELOOP);
}

void exigir_comum(const Destino& d) {
  if (d.existe && !S_ISREG(d.info.st_mode))
    falhar(S_ISDIR(d.info.st_mode) ? "o destino é uma pasta." : "o destino não é um arquivo comum.");
}

fs::path pasta_de(const fs::path& p) { return p.parent_path().empty() ? fs::path(".") : p.parent_path(); }

// Apaga da pasta os temporários nossos de processos que já não existem. Só arquivos comuns do
// mesmo usuário: o nome sozinho não prova que o arquivo é nosso.
void limpar_temporarios(const fs::path& pasta) {
  DIR* dir = ::opendir(pasta.c_str());
  if (!dir) return;  // a gravação abaixo dirá o motivo
  const size_t tam_prefixo = std::strlen(PREFIXO_TEMPORARIO);
  while (dirent* e = ::readdir(dir)) {
    const char* nome = e->d_name;
    if (std::strncmp(nome, PREFIXO_TEMPORARIO, tam_prefixo) != 0) continue;
    char* fim = nullptr;
    errno = 0;
    long pid = std::strtol(nome + tam_prefixo, &fim, 10);
    if (errno != 0 || fim == nome + tam_prefixo || *fim != '-' || pid <= 0) continue;
    if (pid == static_cast<long>(::getpid())) continue;  // de uma gravação em curso aqui
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // dono vivo (ou de outro usuário)
    struct stat st {};
    if (::fstatat(::dirfd(dir), nome, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    ::unlinkat(::dirfd(dir), nome, 0);
  }
  ::closedir(dir);
}

void escrever_tudo(int fd, std::string_view bytes) {
  size_t escrito = 0;
  while (escrito < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + escrito, bytes.size() - escrito);
    if (n < 0) {
      if (errno == EINTR) continue;
      falhar_errno(errno);
    }
    escrito += static_cast<size_t>(n);
  }
}

// fsync da pasta: sem ele o rename pode se perder numa queda de energia. Sistemas de arquivos
// que não sabem fazer fsync de pasta respondem EINVAL; isso não é falha da gravação.
void sincronizar_pasta(const fs::path& pasta) {
  int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Troca sem substituir: renameat2 com RENAME_NOREPLACE; onde o sistema de arquivos não o tem, o
// link() também falha com EEXIST quando o nome já existe. Falso quando o nome já existe.
bool renomear_sem_substituir(const fs::path& de, const fs::path& para) {
  if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) falhar_errno(errno);
  if (::link(de.c_str(), para.c_str()) != 0) {
    if (errno == EEXIST) return false;
    falhar_errno(errno);
  }
  ::unlink(de.c_str());
  return true;
}

// "lista (2).csv" para "lista.csv", na mesma pasta.
fs::path com_sufixo(const fs::path& p, int n) {
  return p.parent_path() / (p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string());
}

// Remove o temporário ao sair, a menos que a troca tenha acontecido.
struct Temporario {
  fs::path caminho;
  int fd = -1;
  bool manter = false;
  ~Temporario() {
    if (fd >= 0) ::close(fd);
    if (!manter && !caminho.empty()) ::unlink(caminho.c_str());
  }
};

}  // namespace

std::optional<std::string> ler(const std::string& caminho, std::string& erro) {
  errno = 0;
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    erro = erro_do_sistema(errno ? errno : ENOENT);
    return std::nullopt;
  }
  std::string b((std::istreambuf_iterator<char>(f)), {});
  if (f.bad()) {
    erro = erro_do_sistema(errno ? errno : EIO);
    return std::nullopt;
  }
  return b;
}

std::string erro_do_sistema(int erro) {
  switch (erro) {
    case ENOSPC: return "não há espaço livre no disco.";
    case EDQUOT: return "a cota de disco do usuário acabou.";
    case EACCES:
    case EPERM: return "sem permissão para gravar nesse local.";
    case ENOENT: return "a pasta não existe.";
    case ENOTDIR: return "uma parte do caminho não é uma pasta.";
    case EROFS: return "o disco é somente leitura.";
    case EISDIR: return "o destino é uma pasta.";
    case ENAMETOOLONG: return "o nome do arquivo é longo demais.";
    case ELOOP: return "links simbólicos demais no caminho.";
    case EIO: return "erro de leitura ou escrita no disco.";
    case EFBIG: return "o arquivo é grande demais para esse disco.";
    case EBUSY:
    case ETXTBSY: return "o arquivo está em uso.";
    case EXDEV: return "o destino fica em outro disco.";
    default: return "erro do sistema " + std::to_string(erro) + " (" + std::strerror(erro) + ").";
  }
}

Gravado gravar(const std::string& caminho, std::string_view bytes, SeExistir se_existir) {
  static std::atomic<unsigned> sequencia{0};
  if (caminho.empty()) falhar("nenhum caminho foi informado.");
  const fs::path pedido(caminho);

  // Onde o arquivo vai parar. Sem substituir, um nome que já existe (mesmo um link) não é
  // tocado: o arquivo vai para o primeiro "nome (n)" livre, na pasta pedida.
  Destino destino;
  if (se_existir == SeExistir::Substituir) {
    destino = resolver(pedido);
    exigir_comum(destino);
  } else {
    destino.caminho = pedido;
  }
  const fs::path pasta = pasta_de(destino.caminho);
  limpar_temporarios(pasta);

  Temporario tmp;
  for (int tentativa = 0; tmp.fd < 0; ++tentativa) {
    tmp.caminho = pasta / (std::string(PREFIXO_TEMPORARIO) + std::to_string(::getpid()) + "-" +
                           std::to_string(sequencia.fetch_add(1)));
    tmp.fd = ::open(tmp.caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (tmp.fd < 0) {
      const int e = errno;
      tmp.caminho.clear();  // não é nosso: não apagar
      if (e != EEXIST || tentativa > 100) falhar_errno(e);
    }
  }
  // O arquivo trocado mantém o seu modo (e o dono, quando se pode): quem o deixou só de leitura
  // para o grupo continua assim.
  if (destino.existe) {
    if (::fchmod(tmp.fd, destino.info.st_mode & 07777) != 0) falhar_errno(errno);
    if (::fchown(tmp.fd, destino.info.st_uid, destino.info.st_gid) != 0) { /* sem direito: fica nosso */ }
  }
  escrever_tudo(tmp.fd, bytes);
  if (::fsync(tmp.fd) != 0) falhar_errno(errno);
  const int fd = tmp.fd;
  tmp.fd = -1;
  if (::close(fd) != 0) falhar_errno(errno);

  Gravado g;
  g.tamanho = bytes.size();
  if (se_existir == SeExistir::Substituir) {
    // De novo logo antes da troca: entre a primeira olhada e agora alguém pode ter posto uma
    // pasta ou um dispositivo no lugar.
    Destino agora = resolver(pedido);
    exigir_comum(agora);
    if (::rename(tmp.caminho.c_str(), agora.caminho.c_str()) != 0) falhar_errno(errno);
    g.caminho = caminho;
  } else {
    fs::path alvo = pedido;
    for (int n = 2; !renomear_sem_substituir(tmp.caminho, alvo); ++n) {
      if (n > MAXIMO_NOVOS_NOMES) falhar("já existem arquivos demais com esse nome.");
      alvo = com_sufixo(pedido, n);
    }
    g.caminho = alvo.string();
  }
  tmp.manter = true;
  sincronizar_pasta(pasta);
  return g;
}

}  // namespace quelta::arquivo
