// Texto: dobra de caixa e remoção de acentos contra o unicodedata do Python em todos os pontos de
// código atribuídos nas duas tabelas Unicode; tabelas curtas para aparar, caixa, contagem e corte.
#include "core/comum/texto.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <utf8proc.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <vector>

#include "tests/apoio/processo.hpp"

namespace quelta {
namespace {

std::string hex(const std::string& s) {
  static constexpr char H[] = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) {
    r.push_back(H[c >> 4]);
    r.push_back(H[c & 15]);
  }
  return r;
}

std::string de_hex(const std::string& h) {
  std::string r;
  for (size_t i = 0; i + 1 < h.size(); i += 2) r.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return r;
}

std::string utf8(int32_t cp) {
  utf8proc_uint8_t b[4];
  const auto n = utf8proc_encode_char(cp, b);
  return std::string(reinterpret_cast<char*>(b), static_cast<size_t>(n));
}

std::vector<std::vector<std::string>> linhas(const std::string& saida) {
  std::vector<std::vector<std::string>> r;
  std::istringstream in(saida);
  std::string linha;
  while (std::getline(in, linha)) {
    std::vector<std::string> c;
    std::stringstream ss(linha);
    std::string campo;
    while (std::getline(ss, campo, '\t')) c.push_back(campo);
    while (c.size() < 3) c.push_back("");
    r.push_back(c);
  }
  return r;
}

TEST(Texto, DobraESemAcentosEmTodoPontoDeCodigoContraPython) {
  int status = -1;
  const auto saida =
      apoio::executar("/usr/bin/python3 " QUELTA_FONTE "/tests/core/comum/julgar_texto.py", &status);
  ASSERT_EQ(status, 0);
  const auto casos = linhas(saida);
  ASSERT_GT(casos.size(), 100000u);
  int comparados = 0, falhas = 0;
  for (size_t i = 1; i < casos.size(); ++i) {
    const auto cp = static_cast<int32_t>(std::stol(casos[i][0], nullptr, 16));
    // Um ponto atribuído numa versão do Unicode e não na outra não tem juiz.
    if (utf8proc_category(cp) == UTF8PROC_CATEGORY_CN) continue;
    ++comparados;
    const std::string c = utf8(cp);
    if (hex(texto::dobrar(c)) != casos[i][1] && ++falhas < 20)
      ADD_FAILURE() << "dobrar U+" << casos[i][0] << ": " << hex(texto::dobrar(c));
    if (hex(texto::sem_acentos(c)) != casos[i][2] && ++falhas < 20)
      ADD_FAILURE() << "sem_acentos U+" << casos[i][0] << ": " << hex(texto::sem_acentos(c));
  }
  EXPECT_EQ(falhas, 0);
  EXPECT_GT(comparados, 100000);
}

TEST(Texto, FrasesContraPython) {
  // Frases inteiras: a ordem canônica das marcas e a composição de vários caracteres.
  const std::vector<std::string> frases = {
      "Pão francês", "AÇÃO", "São João d'Ávila", "Straße", "İstanbul", "ﬁnal ①②",
      "e\u0301\u0323x",  // marcas fora da ordem canônica
      "Ǆemal", "ΣΊΣΥΦΟΣ", "Ⅻ ㎏ ½", "Ωhm Å", "日本語", "Ɐ",
  };
  int status = -1;
  const auto saida = apoio::executar("/usr/bin/python3 " QUELTA_FONTE "/tests/core/comum/julgar_texto.py " +
                                         apoio::aspas_shell(nlohmann::json(frases).dump()),
                                     &status);
  ASSERT_EQ(status, 0);
  const auto casos = linhas(saida);
  ASSERT_EQ(casos.size(), frases.size() + 1);
  for (size_t i = 1; i < casos.size(); ++i) {
    const std::string s = de_hex(casos[i][0]);
    EXPECT_EQ(hex(texto::dobrar(s)), casos[i][1]) << s;
    EXPECT_EQ(hex(texto::sem_acentos(s)), casos[i][2]) << s;
  }
}

// A chave de busca e de ordem: sem caixa e sem acentos; ordenar pelas chaves dá a ordem do pt-BR.
TEST(Texto, ChaveDeBuscaEOrdem) {
  struct Caso {
    const char* entrada;
    const char* chave;
  } casos[] = {
      {"João", "joao"}, {"ÂNGELA", "angela"}, {"Ação", "acao"}, {"Straße", "strasse"},
      {"ﬁado", "fiado"}, {"İ", "i"}, {"Ü ñ ç", "u n c"}, {"R$ 10,00", "r$ 10,00"}, {"", ""},
      {"A\xff" "B", "a\xff" "b"},  // byte inválido passa como está
  };
  for (const Caso& c : casos) EXPECT_EQ(texto::chave_busca(c.entrada), c.chave) << c.entrada;
  std::vector<std::string> nomes = {"Zazid", "Ângela", "ana", "Érica", "eduardo", "Álvaro"};
  std::sort(nomes.begin(), nomes.end(),
            [](const std::string& a, const std::string& b) { return texto::chave_busca(a) < texto::chave_busca(b); });
  EXPECT_EQ(nomes, (std::vector<std::string>{"Álvaro", "ana", "Ângela", "eduardo", "Érica", "Zazid"}));
}

TEST(Texto, TabelaDeCasos) {
  EXPECT_EQ(texto::dobrar("AÇÃO"), texto::dobrar("ação"));
  EXPECT_EQ(texto::dobrar("Straße"), "strasse");
  EXPECT_EQ(texto::dobrar("İ"), "i\u0307");
  EXPECT_EQ(texto::sem_acentos("Pão francês"), "Pao frances");
  EXPECT_EQ(texto::sem_acentos("Ação ª º"), "Acao a o");

  // Caixa por ponto de código (mapeamento simples): o tamanho em caracteres não muda.
  EXPECT_EQ(texto::maiusculas("ação über"), "AÇÃO ÜBER");
  // O utf8proc leva ß à maiúscula ẞ (U+1E9E), um caractere por um.
  EXPECT_EQ(texto::maiusculas("ß"), "ẞ");
  EXPECT_EQ(texto::minusculas("AÇÃO İ"), "ação i");
  EXPECT_EQ(texto::minusculas("ΣΑΣ"), "σασ");

  struct Aparar {
    const char* entrada;
    const char* esperado;
  } aparar[] = {
      {"  abc  ", "abc"},
      {"\u00a0\u2003\t\r\n abc \u3000\u202f", "abc"},
      {"a b", "a b"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // ZERO WIDTH SPACE não é White_Space
      {"\u00a0", ""},
      {"", ""},
      {"\xff x \xff", "\xff x \xff"},  // byte inválido não é espaço e não é cortado
      {" \xc3", "\xc3"},             // sequência incompleta no fim
  };
  for (const auto& c : aparar) EXPECT_EQ(texto::aparar(c.entrada), c.esperado) << hex(c.entrada);

  EXPECT_EQ(texto::comprimento("ação"), 4u);
  EXPECT_EQ(texto::comprimento("日本\xff"), 3u);
  EXPECT_EQ(texto::comprimento("😀"), 1u);
  EXPECT_EQ(texto::cortar("ação", 2), "aç");
  EXPECT_EQ(texto::cortar("😀😀", 1), "😀");
  EXPECT_EQ(texto::cortar("abc", 10), "abc");
  EXPECT_EQ(texto::cortar("abc", 0), "");

  EXPECT_TRUE(texto::utf8_valido("ação 😀"));
  EXPECT_TRUE(texto::utf8_valido(""));
  for (const char* ruim : {"\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                           "\x80", "a\xc3(", "\xf8\x88\x80\x80\x80"})
    EXPECT_FALSE(texto::utf8_valido(ruim)) << hex(ruim);

  // Transformações não perdem os bytes inválidos.
  EXPECT_EQ(texto::dobrar("A\xff" "B"), "a\xff" "b");
  EXPECT_EQ(texto::sem_acentos("é\xffé"), "e\xff" "e");

  EXPECT_EQ(texto::apenas_digitos("12.345.678/0001-90"), "12345678000190");
  EXPECT_EQ(texto::apenas_digitos("١٢٣ abc"), "");  // só dígitos ASCII
}

// Número só de dígitos: o contador de um arquivo do banco, a contagem de um hash gravado. O que
// não é exatamente isso fica ausente, nunca um número parecido.
TEST(Texto, InteiroDeDigitosSoAceitaDigitosAteOLimite) {
  const struct {
    const char* texto;
    size_t maximo;
    std::optional<int64_t> esperado;
  } casos[] = {
      {"000123", 18, 123},  {"0", 18, 0},        {"1234", 4, 1234},          {"12345", 4, std::nullopt},
      {"", 18, std::nullopt}, {"-1", 18, std::nullopt}, {" 1", 18, std::nullopt}, {"1a", 18, std::nullopt},
      {"999999999999999999", 18, 999999999999999999}, {"1000000000000000000", 18, std::nullopt},
      {"1000000000000000000", 30, std::nullopt},  // além de 18 não cabe em 64 bits, qualquer que seja o limite
  };
  for (const auto& c : casos) EXPECT_EQ(texto::inteiro_de_digitos(c.texto, c.maximo), c.esperado) << c.texto;
}

}  // namespace
}  // namespace quelta
