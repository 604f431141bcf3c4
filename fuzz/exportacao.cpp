// Fuzz da exportação de listagens com células quaisquer (textos da página, nomes de arquivos
// antigos com bytes inválidos). A entrada vira uma tabela: 0x1E separa linhas, 0x1F separa
// células, uma célula que é só 0x1D fica ausente; a primeira linha são os cabeçalhos, e o
// tamanho de cada um escolhe o tipo da coluna.
// Invariantes: numero_de lê de volta a escrita com vírgula do que leu; o CSV relido dá as
// mesmas células (com o apóstrofo que desarma fórmula); cada parte do XLSX é XML bem formado,
// em UTF-8 válido e sem caracteres que o XML 1.0 não admite. Nada lança.
#include <zip.h>

#include <pugixml.hpp>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/comum/texto.hpp"
#include "core/services/exportacao/exportacao_service.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;
using namespace quelta::exportacao;

namespace {

constexpr std::array<const char*, 6> TIPOS = {"texto", "inteiro", "data", "moeda", "decimal",
                                              "percentual"};

std::vector<std::string> partir(std::string_view s, char separador) {
  std::vector<std::string> partes;
  size_t inicio = 0;
  for (;;) {
    const size_t fim = s.find(separador, inicio);
    partes.emplace_back(s.substr(inicio, fim == std::string_view::npos ? fim : fim - inicio));
    if (fim == std::string_view::npos) return partes;
    inicio = fim + 1;
  }
}

void conferir_numero(std::string_view celula) {
  const std::optional<Decimal> n = numero_de(celula);
  if (!n) return;
  std::string escrito = n->texto();
  for (char& c : escrito)
    if (c == '.') c = ',';
  const std::optional<Decimal> de_novo = numero_de(escrito);
  FUZZ_EXIGIR(de_novo && *de_novo == *n);
}

// Leitor de CSV do jeito das planilhas: ";" entre campos, aspas dobradas dentro de aspas,
// CR LF no fim do registro.
std::vector<std::vector<std::string>> ler_csv(std::string_view s) {
  FUZZ_EXIGIR(s.substr(0, 3) == "\xEF\xBB\xBF");
  s.remove_prefix(3);
  std::vector<std::vector<std::string>> registros;
  std::vector<std::string> atual;
  std::string campo;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"' && campo.empty()) {
      ++i;
      for (;;) {
        FUZZ_EXIGIR(i < s.size());  // aspas abertas até o fim: CSV quebrado
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            campo.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        campo.push_back(s[i++]);
      }
      FUZZ_EXIGIR(i < s.size() && (s[i] == ';' || s[i] == '\r'));
      continue;
    }
    if (s[i] == ';') {
      atual.push_back(std::move(campo));
      campo.clear();
      ++i;
    } else if (s.substr(i, 2) == "\r\n") {
      atual.push_back(std::move(campo));
      campo.clear();
      registros.push_back(std::move(atual));
      atual.clear();
      i += 2;
    } else {
      campo.push_back(s[i++]);
    }
  }
  FUZZ_EXIGIR(atual.empty() && campo.empty());  // o último registro termina em CR LF
  return registros;
}

bool mesma_celula(const std::string& lida, const std::string& original) {
  if (lida == original) return true;
  // Desarme de fórmula: o apóstrofo na frente de um texto que a planilha executaria.
  return !original.empty() && std::string_view("=+-@\t\r").find(original[0]) != std::string_view::npos &&
         lida == "'" + original;
}

void conferir_csv(const std::vector<Coluna>& colunas, const std::vector<Linha>& linhas) {
  const auto registros = ler_csv(para_csv(colunas, linhas));
  FUZZ_EXIGIR(registros.size() == linhas.size() + 1);
  FUZZ_EXIGIR(registros[0].size() == std::max<size_t>(colunas.size(), 1));
  for (size_t j = 0; j < colunas.size(); ++j) FUZZ_EXIGIR(mesma_celula(registros[0][j], colunas[j].rotulo));
  for (size_t i = 0; i < linhas.size(); ++i) {
    FUZZ_EXIGIR(registros[i + 1].size() == std::max<size_t>(linhas[i].size(), 1));
    for (size_t j = 0; j < linhas[i].size(); ++j)
      FUZZ_EXIGIR(mesma_celula(registros[i + 1][j], linhas[i][j].value_or("")));
  }
}

bool xml_admite(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

void conferir_xlsx(std::string_view titulo, const std::vector<Coluna>& colunas,
                   const std::vector<Linha>& linhas) {
  const std::string bytes = para_xlsx(titulo, colunas, linhas);
  zip_error_t erro;
  zip_error_init(&erro);
  zip_source_t* fonte = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &erro);
  FUZZ_EXIGIR(fonte != nullptr);
  zip_t* pacote = zip_open_from_source(fonte, ZIP_CHECKCONS | ZIP_RDONLY, &erro);
  if (pacote == nullptr) {
    std::fprintf(stderr, "XLSX ilegível: %s\n", zip_error_strerror(&erro));
    zip_source_free(fonte);
  }
  FUZZ_EXIGIR(pacote != nullptr);
  const zip_int64_t n = zip_get_num_entries(pacote, 0);
  FUZZ_EXIGIR(n > 0);
  for (zip_int64_t k = 0; k < n; ++k) {
    zip_stat_t st;
    FUZZ_EXIGIR(zip_stat_index(pacote, static_cast<zip_uint64_t>(k), 0, &st) == 0);
    std::string parte(static_cast<size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(pacote, static_cast<zip_uint64_t>(k), 0);
    FUZZ_EXIGIR(f != nullptr);
    FUZZ_EXIGIR(zip_fread(f, parte.data(), parte.size()) == static_cast<zip_int64_t>(parte.size()));
    zip_fclose(f);
    const std::string nome = st.name;
    if (!nome.ends_with(".xml") && !nome.ends_with(".rels")) continue;
    FUZZ_EXIGIR(texto::utf8_valido(parte));
    FUZZ_EXIGIR(xml_admite(parte));
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(parte.data(), parte.size());
    if (!r) std::fprintf(stderr, "%s: %s em %td\n", nome.c_str(), r.description(), r.offset);
    FUZZ_EXIGIR(r);
  }
  zip_close(pacote);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view entrada = quelta::fuzz::como_texto(dados, tamanho);
  const std::vector<std::string> brutas = partir(entrada, '\x1e');
  std::vector<Coluna> colunas;
  for (std::string& rotulo : partir(brutas[0], '\x1f'))
    colunas.push_back({rotulo, TIPOS[rotulo.size() % TIPOS.size()]});
  std::vector<Linha> linhas;
  for (size_t i = 1; i < brutas.size(); ++i) {
    Linha l;
    for (std::string& c : partir(brutas[i], '\x1f')) {
      conferir_numero(c);
      if (c == "\x1d")
        l.emplace_back(std::nullopt);
      else
        l.emplace_back(std::move(c));
    }
    linhas.push_back(std::move(l));
  }
  conferir_numero(brutas[0]);
  conferir_csv(colunas, linhas);
  conferir_xlsx(colunas.empty() ? std::string_view() : std::string_view(colunas[0].rotulo), colunas,
                linhas);
  return 0;
}
