// Escrita de PDF: WinAnsi, medidas AFM, fluxo de página e montagem do arquivo.
#include "core/boleto/pdf_escrita.hpp"

#include <utf8proc.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/comum/erros.hpp"

namespace quelta::boleto {

namespace {

// Larguras AFM (milésimos do corpo) de Helvetica e Helvetica-Bold pelo código WinAnsi; são as
// métricas publicadas das fontes padrão, as mesmas que o visualizador usa ao desenhar, de modo
// que o que medimos aqui é o que aparece no papel. Códigos sem glifo ficam 0 (nunca são gerados:
// viram "?").
constexpr uint16_t LARGURAS_HELVETICA[256] = {
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
     278,  278,  355,  556,  556,  889,  667,  191,  333,  333,  389,  584,  278,  333,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  278,  278,  584,  584,  584,  556,
    1015,  667,  667,  722,  722,  667,  611,  778,  722,  278,  500,  667,  556,  833,  722,  778,
     667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  278,  278,  278,  469,  556,
     333,  556,  556,  500,  556,  556,  278,  556,  556,  222,  222,  500,  222,  833,  556,  556,
     556,  556,  333,  500,  278,  556,  500,  722,  500,  500,  500,  334,  260,  334,  584,    0,
     556,    0,  222,  556,  333, 1000,  556,  556,  333, 1000,  667,  333, 1000,    0,  611,    0,
       0,  222,  222,  333,  333,  350,  556, 1000,  333, 1000,  500,  333,  944,    0,  500,  667,
     278,  333,  556,  556,  556,  556,  260,  556,  333,  737,  370,  556,  584,  333,  737,  333,
     400,  584,  333,  333,  333,  556,  537,  278,  333,  333,  365,  556,  834,  834,  834,  611,
     667,  667,  667,  667,  667,  667, 1000,  722,  667,  667,  667,  667,  278,  278,  278,  278,
     722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
     556,  556,  556,  556,  556,  556,  889,  500,  556,  556,  556,  556,  278,  278,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  584,  611,  556,  556,  556,  556,  500,  556,  500,
};
// Bold is wider for many glyphs ('b' is 611 here and 556 in the regular table), so text has to be
// measured with the same font it is drawn in.
constexpr uint16_t LARGURAS_HELVETICA_NEGRITO[256] = {
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
     278,  333,  474,  556,  556,  889,  722,  238,  333,  333,  389,  584,  278,  333,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  333,  333,  584,  584,  584,  611,
     975,  722,  722,  722,  722,  667,  611,  778,  722,  278,  556,  722,  611,  833,  722,  778,
     667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  333,  278,  333,  584,  556,
     333,  556,  611,  556,  611,  556,  333,  611,  611,  278,  278,  556,  278,  889,  611,  611,
     611,  611,  389,  556,  333,  611,  556,  778,  556,  556,  500,  389,  280,  389,  584,    0,
     556,    0,  278,  556,  500, 1000,  556,  556,  333, 1000,  667,  333, 1000,    0,  611,    0,
       0,  278,  278,  500,  500,  350,  556, 1000,  333, 1000,  556,  333,  944,    0,  500,  667,
     278,  333,  556,  556,  556,  556,  280,  556,  333,  737,  370,  556,  584,  333,  737,  333,
     400,  584,  333,  333,  333,  611,  556,  278,  333,  333,  365,  556,  834,  834,  834,  611,
     722,  722,  722,  722,  722,  722, 1000,  722,  667,  667,  667,  667,  278,  278,  278,  278,
     722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
     556,  556,  556,  556,  556,  556,  889,  556,  556,  556,  556,  556,  278,  278,  278,  278,
     611,  611,  611,  611,  611,  611,  611,  584,  611,  611,  611,  611,  611,  556,  611,  556,
};

// Os pontos de código Unicode dos bytes 0x80 a 0x9F de Windows-1252 (0 = sem caractere).
constexpr char16_t CP1252_80_9F[32] = {0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178};

char byte_winansi(char32_t cp) {
  // U+0080 to U+009F have to be caught before the table search and the Latin-1 shortcut: as
  // Unicode they are controls, but the same byte values are printable in WinAnsi, so U+0080 copied
  // through would print as a euro sign.
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return ' ';  // controles
  // ASCII and U+00A0 to U+00FF have the same number in both encodings: U+00E3 becomes byte 0xE3.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // The index in the table gives the byte: U+2019 sits at index 18 and becomes 0x80 + 18 = 0x92.
  // The zero entries are skipped so that a gap never counts as a match.
  for (int i = 0; i < 32; ++i)
    if (CP1252_80_9F[i] != 0 && CP1252_80_9F[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// Decodifica UTF-8 passando cada ponto de código a WinAnsi; byte inválido vira "?" e conta um.
void decodificar(std::string_view s, std::string& saida) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      saida.push_back(byte_winansi(c));
      ++i;
      continue;
    }
    utf8proc_int32_t cp = -1;
    // The remaining length bounds the read, so a sequence cut short at the end of the text comes
    // back as an error instead of reading past it.
    utf8proc_ssize_t k = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                          static_cast<utf8proc_ssize_t>(n - i), &cp);
    if (k <= 0 || cp < 0) {
      saida.push_back('?');
      // Advancing a single byte lets decoding resume at the next valid character: a lone 0xC3
      // followed by "A" gives "?A".
      ++i;
    } else {
      saida.push_back(byte_winansi(static_cast<char32_t>(cp)));
      i += static_cast<size_t>(k);
    }
  }
}

const uint16_t* tabela(Fonte f) {
  return f == Fonte::NEGRITO ? LARGURAS_HELVETICA_NEGRITO : LARGURAS_HELVETICA;
}

// Adds up integer widths that do not depend on the font size: "Ab" in regular is 667 + 556 = 1223.
// Pass unescaped bytes, since an escaping backslash would be counted as a glyph.
int milesimos(std::string_view winansi, Fonte f) {
  const uint16_t* t = tabela(f);
  int soma = 0;
  // char may be signed, and without the cast a byte such as 0xE3 would become a negative index.
  for (char c : winansi) soma += t[static_cast<unsigned char>(c)];
  return soma;
}

}  // namespace

// Pure ASCII text takes a short path, since it has no combining marks to compose; anything else is
// composed by utf8proc and then decoded one code point at a time.
std::string para_winansi(std::string_view utf8) {
  std::string saida;
  saida.reserve(utf8.size());
  bool ascii = true;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    // Still goes through byte_winansi because ASCII includes controls: a tab or line break must
    // come out as a space.
    for (char c : utf8) saida.push_back(byte_winansi(static_cast<unsigned char>(c)));
    return saida;
  }
  // Composição canônica antes: texto vindo de macOS ou colado de PDF traz o acento separado.
  utf8proc_uint8_t* composto = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                    static_cast<utf8proc_ssize_t>(utf8.size()), &composto,
                                    static_cast<utf8proc_option_t>(UTF8PROC_STABLE |
                                                                   UTF8PROC_COMPOSE));
  if (n >= 0 && composto) {
    decodificar(std::string_view(reinterpret_cast<const char*>(composto), static_cast<size_t>(n)),
                saida);
  } else {
    decodificar(utf8, saida);  // UTF-8 inválido: cada byte ruim vira "?"
  }
  // utf8proc_map hands over a malloc buffer that this function owns, so it is released with free
  // after either branch; free accepts the null pointer left by a failure.
  std::free(composto);
  return saida;
}

std::string escapar_winansi(std::string_view winansi) {
  std::string s;
  s.reserve(winansi.size() + 4);
  for (char c : winansi) {
    if (c == '\\' || c == '(' || c == ')') s.push_back('\\');
    s.push_back(c);
  }
  return s;
}

// Do not pass this result to Fluxo::texto, which escapes by itself: the backslashes would be
// escaped again and show up on the page.
std::string escapar_pdf(std::string_view utf8) { return escapar_winansi(para_winansi(utf8)); }

double largura_winansi(std::string_view winansi, double tamanho, Fonte fonte) {
  return milesimos(winansi, fonte) * tamanho / 1000.0;
}

double largura(std::string_view utf8, double tamanho, Fonte fonte) {
  return largura_winansi(para_winansi(utf8), tamanho, fonte);
}

// The size divides the width, so it must be greater than zero.
std::string cortar_winansi(std::string_view winansi, double largura_maxima, double tamanho,
                           Fonte fonte) {
  // Comparação em milésimos inteiros, com a largura máxima levada à mesma escala: evita que
  // um arredondamento de double deixe passar meio ponto além da caixa.
  const double limite = largura_maxima * 1000.0 / tamanho + 1e-9;
  if (milesimos(winansi, fonte) <= limite) return std::string(winansi);
  const uint16_t* t = tabela(fonte);
  const int reticencias = 3 * t[static_cast<unsigned char>('.')];
  if (reticencias > limite) return {};
  // The sum starts with the dots already counted, so whatever prefix is taken leaves room for
  // them. For "AAAA" in regular at size 10 and width 20 the limit is 2000: 834 + 667 = 1501 fits,
  // a second A would reach 2168, and the result is "A...".
  int soma = reticencias;
  size_t k = 0;
  while (k < winansi.size() && soma + t[static_cast<unsigned char>(winansi[k])] <= limite)
    soma += t[static_cast<unsigned char>(winansi[k++])];
  std::string s(winansi.substr(0, k));
  s += "...";
  return s;
}

TextoAjustado ajustar(std::string_view utf8, double largura_maxima, double tamanho,
                      double tamanho_minimo, Fonte fonte) {
  TextoAjustado r;
  r.winansi = para_winansi(utf8);
  // The width in thousandths is the same at every size, so one measurement serves all the attempts
  // below.
  const int m = milesimos(r.winansi, fonte);
  // With m = 6000 and a width of 50, size 10 needs 60 points, 8.5 needs 51 and 8 needs 48, so 8 is
  // chosen. The 1e-9 keeps the minimum itself among the sizes tried when the steps land on it.
  for (double s = tamanho; s >= tamanho_minimo - 1e-9; s -= 0.5) {
    if (m * s / 1000.0 <= largura_maxima + 1e-9) {
      r.tamanho = s;
      r.largura = m * s / 1000.0;
      return r;
    }
  }
  r.tamanho = tamanho_minimo;
  // The steps may skip the exact minimum (from 10 down to 7.2 the last one tried is 7.5).
  // cortar_winansi returns the text whole if it fits at the minimum, so nothing is cut needlessly.
  r.winansi = cortar_winansi(r.winansi, largura_maxima, tamanho_minimo, fonte);
  r.largura = largura_winansi(r.winansi, tamanho_minimo, fonte);
  return r;
}

// ---- Fluxo ----

void Fluxo::nova_linha() {
  // The break goes before a command, not after it, so the stream neither starts nor ends with an
  // empty line.
  if (!s_.empty()) s_.push_back('\n');
}

void Fluxo::numero2(double v) {
  // Inteiro de centésimos: arredonda uma vez, sem "-0.00" e sem depender do locale.
  long long c = std::llround(v * 100.0);
  // The sign is written apart because the integer division would lose it: -0.5 becomes -50, and
  // -50 / 100 is 0.
  if (c < 0) {
    s_.push_back('-');
    c = -c;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, c / 100);
  s_.append(buf, r.ptr);
  // The two digits are written separately to keep the leading zero: 12.05 is 1205, giving 12, then
  // 0 and 5.
  int f = static_cast<int>(c % 100);
  s_.push_back('.');
  s_.push_back(static_cast<char>('0' + f / 10));
  s_.push_back(static_cast<char>('0' + f % 10));
}

void Fluxo::ponto(double x, double y) {
  numero2(x);
  s_.push_back(' ');
  numero2(y);
}

void Fluxo::numero(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s_.append(buf, r.ptr);
}

void Fluxo::texto(double x, double y, double tamanho, Fonte fonte, std::string_view winansi) {
  // Returns before nova_linha, so empty text leaves no trace in the stream.
  if (winansi.empty()) return;
  nova_linha();
  // F1 and F2 must match the names in the page resources written by montar_pdf. Each BT starts
  // from a fresh text matrix, which makes the Td below an absolute position.
  s_ += fonte == Fonte::NEGRITO ? "BT /F2 " : "BT /F1 ";
  numero(tamanho);
  s_ += " Tf ";
  ponto(x, y);
  s_ += " Td (";
  for (char c : winansi) {
    if (c == '\\' || c == '(' || c == ')') s_.push_back('\\');
    s_.push_back(c);
  }
  s_ += ") Tj ET";
}

void Fluxo::retangulo(double x, double y, double largura, double altura) {
  nova_linha();
  ponto(x, y);
  s_.push_back(' ');
  ponto(largura, altura);
  // Filled with the current colour, the one last set through cor.
  s_ += " re f";
}

void Fluxo::linha(double x1, double y1, double x2, double y2, double espessura) {
  nova_linha();
  // Line width persists in the graphics state, so each line sets its own instead of inheriting the
  // previous one.
  numero(espessura);
  s_ += " w ";
  ponto(x1, y1);
  s_ += " m ";
  ponto(x2, y2);
  s_ += " l S";
}

void Fluxo::linha_tracejada(double x1, double x2, double y) {
  nova_linha();
  s_ += "[3 3] 0 d 0.6 w ";
  ponto(x1, y);
  s_ += " m ";
  ponto(x2, y);
  // The dash pattern also persists; without this reset, the solid lines drawn afterwards would
  // come out dashed.
  s_ += " l S [] 0 d";
}

void Fluxo::cor(double r, double g, double b) {
  nova_linha();
  numero(r);
  s_.push_back(' ');
  numero(g);
  s_.push_back(' ');
  numero(b);
  s_ += " rg";
}

// The command is copied as given, and any state it changes, such as a matrix set with cm, applies
// to what is drawn after it.
void Fluxo::bruto(std::string_view comando) {
  nova_linha();
  s_ += comando;
}

// ---- Arquivo ----

namespace {

void anexar_numero(std::string& s, long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

void anexar_medida(std::string& s, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

}  // namespace

// Writes the objects in ascending number, noting the byte offset of each one as it starts; the
// xref table at the end is built from those offsets. Anything inserted has to go through s before
// the next offset is taken.
std::string montar_pdf(const std::vector<std::string>& conteudos, double largura_pagina,
                       double altura_pagina) {
  if (conteudos.empty()) throw ErroInterno("montar_pdf sem páginas");
  const size_t paginas = conteudos.size();
  // Four fixed objects plus a stream and a page object for each page: 3 pages make 10 objects.
  const size_t objetos = 4 + 2 * paginas;
  size_t total = 1024 + 20 * objetos;
  for (const auto& c : conteudos) total += c.size() + 256;
  std::string s;
  s.reserve(total);
  // Indexed by object number, so slot 0 stays unused.
  std::vector<size_t> deslocamentos(objetos + 1, 0);

  // A segunda linha, de comentário com bytes altos, avisa às ferramentas que o arquivo é
  // binário (o conteúdo tem bytes WinAnsi acima de 127).
  s += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  deslocamentos[1] = s.size();
  s += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  deslocamentos[2] = s.size();
  s += "2 0 obj\n<< /Type /Pages /Kids [";
  for (size_t i = 0; i < paginas; ++i) {
    if (i) s.push_back(' ');
    // Page objects are the even numbers from 6 on (6, 8, 10 ...), referenced here before they are
    // written; this formula has to agree with the numbering in the page loop.
    anexar_numero(s, static_cast<long long>(6 + 2 * i));
    s += " 0 R";
  }
  s += "] /Count ";
  anexar_numero(s, static_cast<long long>(paginas));
  s += " >>\nendobj\n";
  deslocamentos[3] = s.size();
  s += "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
       "/Encoding /WinAnsiEncoding >>\nendobj\n";
  deslocamentos[4] = s.size();
  s += "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
       "/Encoding /WinAnsiEncoding >>\nendobj\n";

  std::string caixa = "/MediaBox [0 0 ";
  anexar_medida(caixa, largura_pagina);
  caixa.push_back(' ');
  anexar_medida(caixa, altura_pagina);
  caixa += "]";

  for (size_t i = 0; i < paginas; ++i) {
    const long long fluxo = static_cast<long long>(5 + 2 * i);
    deslocamentos[fluxo] = s.size();
    anexar_numero(s, fluxo);
    s += " 0 obj\n<< /Length ";
    // Length covers only the content bytes, not the line breaks placed after "stream" and before
    // "endstream".
    anexar_numero(s, static_cast<long long>(conteudos[i].size()));
    s += " >>\nstream\n";
    s += conteudos[i];
    s += "\nendstream\nendobj\n";
    deslocamentos[fluxo + 1] = s.size();
    anexar_numero(s, fluxo + 1);
    s += " 0 obj\n<< /Type /Page /Parent 2 0 R ";
    s += caixa;
    s += " /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents ";
    anexar_numero(s, fluxo);
    s += " 0 R >>\nendobj\n";
  }

  // Taken before the table is written, because startxref must point at the word xref itself.
  const size_t xref = s.size();
  s += "xref\n0 ";
  // The count includes entry 0, the head of the free list, as does /Size in the trailer.
  anexar_numero(s, static_cast<long long>(objetos + 1));
  // Cada entrada tem exatamente 20 bytes: 10 dígitos, espaço, 5 dígitos, espaço, tipo, e o fim
  // de linha de dois bytes " \n" que a tabela exige (um "\n" só daria 19 e desalinharia a leitura).
  s += "\n0000000000 65535 f \n";
  for (size_t i = 1; i <= objetos; ++i) {
    char buf[21];
    size_t v = deslocamentos[i];
    // Fills from the right so that the zeros on the left come out by themselves: offset 1234
    // becomes 0000001234.
    for (int k = 9; k >= 0; --k) {
      buf[k] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    std::memcpy(buf + 10, " 00000 n \n", 10);
    s.append(buf, 20);
  }
  s += "trailer\n<< /Size ";
  anexar_numero(s, static_cast<long long>(objetos + 1));
  s += " /Root 1 0 R >>\nstartxref\n";
  anexar_numero(s, static_cast<long long>(xref));
  s += "\n%%EOF\n";
  return s;
}

}  // namespace quelta::boleto
