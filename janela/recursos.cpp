/*
 * Maps the path of a page request to a file on disk and names its content type. The path loses its
 * query, is percent-decoded once and is rebuilt piece by piece; only then is the file system
 * consulted, on canonical paths. Each refusal yields the same empty result, so a caller can't tell
 * a malformed path from an absent file. The content type is worked out separately, from the name
 * alone, without opening the file.
 */
#include "janela/recursos.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

namespace quelta::janela {

namespace fs = std::filesystem;

namespace {

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decodificar_percentual(const std::string& texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '%') {
      saida.push_back(texto[i]);
      continue;
    }
    if (i + 2 >= texto.size()) return std::nullopt;  // '%' sem os dois dígitos
    const int alto = valor_hex(texto[i + 1]);
    const int baixo = valor_hex(texto[i + 2]);
    if (alto < 0 || baixo < 0) return std::nullopt;
    // For "%2F" the digits give 2 * 16 + 15 = 47, which is '/'.
    saida.push_back(static_cast<char>(alto * 16 + baixo));
    // Skips both digits, so decoded output is never decoded again: "%252e" ends as "%2e", not ".".
    i += 2;
  }
  return saida;
}

// Verdadeiro quando `caminho` é `base` ou fica dentro dela (ambos já canônicos).
bool dentro_de(const fs::path& base, const fs::path& caminho) {
  // Compares whole components, not characters, so "/x/ui2" doesn't count as inside "/x/ui".
  auto [fim_base, fim_caminho] =
      std::mismatch(base.begin(), base.end(), caminho.begin(), caminho.end());
  (void)fim_caminho;
  return fim_base == base.end();
}

}  // namespace

std::optional<fs::path> resolver_recurso(const fs::path& pasta_ui, const std::string& caminho) {
  // Consulta e fragmento não fazem parte do arquivo.
  const std::string sem_consulta = caminho.substr(0, caminho.find_first_of("?#"));
  const auto decodificado = decodificar_percentual(sem_consulta);
  if (!decodificado) return std::nullopt;
  // A decodificação vem antes da análise: "%2e%2e%2f" é "../" e tem de ser recusado como tal.
  if (decodificado->find('\0') != std::string::npos) return std::nullopt;
  if (decodificado->find('\\') != std::string::npos) return std::nullopt;

  fs::path relativo;
  std::size_t inicio = 0;
  // With <=, an empty path still makes one pass; the last piece sets inicio to size + 1, which
  // ends the loop.
  while (inicio <= decodificado->size()) {
    std::size_t fim = decodificado->find('/', inicio);
    if (fim == std::string::npos) fim = decodificado->size();
    const std::string parte = decodificado->substr(inicio, fim - inicio);
    inicio = fim + 1;
    // Dropping empty pieces also keeps the path relative: "//etc/x" becomes "etc/x", whereas
    // appending an absolute path would replace what came before.
    if (parte.empty() || parte == ".") continue;
    if (parte == "..") return std::nullopt;
    relativo /= parte;
  }
  if (relativo.empty()) relativo = "index.html";

  std::error_code erro;
  const fs::path base = fs::canonical(pasta_ui, erro);
  if (erro) return std::nullopt;
  // canonical segue os atalhos: um symlink dentro de ui que aponte para fora é recusado aqui.
  const fs::path alvo = fs::canonical(base / relativo, erro);
  // canonical requires the target to exist, so an absent file ends here.
  if (erro) return std::nullopt;
  if (!dentro_de(base, alvo)) return std::nullopt;
  // Folders stop here: index.html is filled in only for the root, not for "sub/".
  if (!fs::is_regular_file(alvo, erro)) return std::nullopt;
  return alvo;
}

std::string tipo_conteudo(const fs::path& arquivo) {
  static const std::pair<const char*, const char*> TIPOS[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".pdf", "application/pdf"},
  };
  std::string extensao = arquivo.extension().string();
  // The table is in lower case, so "A.PNG" must become ".png" to match; the unsigned char
  // parameter keeps tolower defined for bytes above 127.
  std::transform(extensao.begin(), extensao.end(), extensao.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [ext, tipo] : TIPOS) {
    if (extensao == ext) return tipo;
  }
  return "application/octet-stream";
}

}  // namespace quelta::janela
