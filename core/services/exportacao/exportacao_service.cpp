// Exportação de listagens: escolha do formato, CSV, nome de arquivo e leitura de números. XLSX e
// PDF estão em exportacao_xlsx.cpp e exportacao_pdf.cpp; a gravação, em core/comum/arquivo.
#include "core/services/exportacao/exportacao_service.hpp"

#include <utf8proc.h>

#include <cstdio>
#include <ctime>

#include "core/services/exportacao/exportacao_detalhe.hpp"

namespace quelta::exportacao {

namespace detail {

size_t comprimento_utf8(std::string_view s) {
  if (s.empty()) return 0;
  utf8proc_int32_t cp = -1;
  utf8proc_ssize_t k = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                        static_cast<utf8proc_ssize_t>(s.size()), &cp);
  // utf8proc_iterate reports an invalid sequence with a negative code, which becomes 0 here. A
  // caller walking through text must then advance by itself, or it would loop forever.
  return (k <= 0 || cp < 0) ? 0 : static_cast<size_t>(k);
}

size_t comprimento_utf8_total(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t k = comprimento_utf8(s.substr(i));
    // An invalid byte advances one position and counts as one character, so the loop ends for any
    // input.
    i += k ? k : 1;
  }
  return n;
}

bool apenas_brancos(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  return true;
}

bool tipo_numerico(std::string_view tipo) {
  return tipo == "moeda" || tipo == "decimal" || tipo == "inteiro" || tipo == "percentual";
}

}  // namespace detail

namespace {

// Brancos aceitos dentro de um número formatado: espaço, tabulação e os espaços sem quebra que
// a formatação de moeda do navegador põe depois de "R$" (U+00A0, U+202F).
size_t branco_em(std::string_view s, size_t i) {
  // Returns the width in bytes of the blank at i, or 0 when there is none. The bounds test comes
  // first because substr throws when i is past the end.
  if (i >= s.size()) return 0;
  if (s[i] == ' ' || s[i] == '\t') return 1;
  if (s.substr(i, 2) == "\xC2\xA0") return 2;
  if (s.substr(i, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

size_t pular_brancos(std::string_view s, size_t i) {
  while (size_t k = branco_em(s, i)) i += k;
  return i;
}

bool digito(char c) { return c >= '0' && c <= '9'; }

// Lowercases by code point rather than by byte, so "Ç" becomes "ç". Four bytes are enough for any
// code point in UTF-8.
std::string minusculas(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t k = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                          static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (k <= 0 || cp < 0) {
      ++i;  // byte inválido não entra no nome de arquivo
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    r.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    i += static_cast<size_t>(k);
  }
  return r;
}

// Um texto que a planilha tomaria por fórmula ao abrir o CSV: começa por "=", "+", "-", "@",
// tabulação ou CR. Números ("-R$ 5,00", "-12", "+3,5") ficam como estão.
bool parece_formula(std::string_view v) {
  if (v.empty()) return false;
  char c = v[0];
  if (c != '=' && c != '+' && c != '-' && c != '@' && c != '\t' && c != '\r') return false;
  // A text that reads as a number is left alone, such as "-R$ 5,00". The scan below handles plain
  // signed numbers that numero_de refuses, such as "+3,5" or "-1234.5".
  if (numero_de(v)) return false;
  size_t i = (c == '+' || c == '-') ? 1 : 0;
  size_t ini = i;
  while (i < v.size() && digito(v[i])) ++i;
  // No digit after the sign, or a start such as "=" or "@": treated as a formula.
  if (i == ini) return true;
  if (i < v.size() && (v[i] == '.' || v[i] == ',')) {
    size_t f = ++i;
    while (i < v.size() && digito(v[i])) ++i;
    if (i == f) return true;
  }
  // Anything left after the number makes it a formula: "-12+3" stops at the second sign and gets
  // the apostrophe, while "-1234.5" is consumed whole and does not.
  return i != v.size();
}

void campo_csv(std::string& s, std::string_view v) {
  // Apóstrofo na frente: a planilha mostra o texto e não executa a fórmula.
  const bool formula = parece_formula(v);
  bool aspas = false;
  // The separator, the quote and control characters, line breaks included, would break the row
  // apart unless the field is quoted.
  for (char c : v)
    if (c == ';' || c == '"' || static_cast<unsigned char>(c) < 0x20) {
      aspas = true;
      break;
    }
  if (!aspas) {
    if (formula) s.push_back('\'');
    s += v;
    return;
  }
  s.push_back('"');
  // The apostrophe goes inside the quotes, so that it is part of the value. For example, =A1;"x"
  // is written as "'=A1;""x""".
  if (formula) s.push_back('\'');
  for (char c : v) {
    if (c == '"') s.push_back('"');
    s.push_back(c);
  }
  s.push_back('"');
}

}  // namespace

Momento momento_local() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's own struct, so threads share no buffer. tm_year counts from
  // 1900 and tm_mon from 0, hence the adjustments below.
  localtime_r(&t, &tm);
  return Momento{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

// Walks the text once from left to right and builds a plain form in numero: "-R$ 1.234,56" becomes
// "-1234.56", which Decimal then parses. The minus is accepted only at the very start, before
// "R$", so "R$ -5,00" yields nothing.
std::optional<Decimal> numero_de(std::string_view texto) {
  std::string_view s = texto;
  size_t i = pular_brancos(s, 0);
  size_t fim = s.size();
  // Stops at i, so a text made only of blanks leaves i equal to the trimmed size and the substr
  // calls below stay in range.
  while (fim > i) {  // brancos do fim
    if (s[fim - 1] == ' ' || s[fim - 1] == '\t') --fim;
    else if (fim - i >= 2 && s.substr(fim - 2, 2) == "\xC2\xA0") fim -= 2;
    else if (fim - i >= 3 && s.substr(fim - 3, 3) == "\xE2\x80\xAF") fim -= 3;
    else break;
  }
  s = s.substr(0, fim);
  std::string numero;
  if (i < s.size() && s[i] == '-') {
    numero.push_back('-');
    ++i;
  }
  bool moeda = false;
  if (s.substr(i, 2) == "R$") {
    moeda = true;
    i = pular_brancos(s, i + 2);
  }
  size_t ini = i;
  while (i < s.size() && digito(s[i])) numero.push_back(s[i++]);
  size_t primeiro = i - ini;
  if (primeiro == 0) return std::nullopt;
  bool grupos = false;
  while (i < s.size() && s[i] == '.') {
    // Grupo de milhar: um ponto e exatamente três dígitos, e só depois de 1 a 3 dígitos.
    if (primeiro > 3 || i + 3 >= s.size() || !digito(s[i + 1]) || !digito(s[i + 2]) ||
        !digito(s[i + 3]) || (i + 4 < s.size() && digito(s[i + 4])))
      return std::nullopt;
    // Drops the dot and keeps its three digits: "1.234.567" appends "234", then "567". Adding 4
    // lands on the next dot or on whatever follows the group.
    numero.append(s.substr(i + 1, 3));
    i += 4;
    grupos = true;
  }
  // "R$" só com a forma de milhar (1 a 3 dígitos antes do primeiro ponto, ou só 1 a 3 dígitos).
  if (moeda && !grupos && primeiro > 3) return std::nullopt;
  if (i < s.size() && s[i] == ',') {
    ++i;
    size_t f = i;
    numero.push_back('.');
    while (i < s.size() && digito(s[i])) numero.push_back(s[i++]);
    // A comma needs at least one digit after it, so "12," is refused.
    if (i == f) return std::nullopt;
  }
  i = pular_brancos(s, i);
  // The percent sign is consumed without dividing: "12,5%" gives 12.5, not 0.125.
  if (i < s.size() && s[i] == '%') ++i;
  if (i != s.size()) return std::nullopt;
  return Decimal::tentar_texto(numero);
}

std::string nome_de_arquivo(std::string_view titulo, std::string_view extensao) {
  return nome_de_arquivo(titulo, extensao, momento_local());
}

std::string nome_de_arquivo(std::string_view titulo, std::string_view extensao,
                            const Momento& q) {
  std::string base = minusculas(titulo.empty() ? std::string_view("listagem") : titulo);
  // Mantém letras (acentuadas também), dígitos, "_", brancos e "-"; brancos e "_" seguidos
  // viram um hífen.
  std::string limpo;
  bool em_branco = false;
  for (size_t i = 0; i < base.size();) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t k = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(base.data() + i),
                                          static_cast<utf8proc_ssize_t>(base.size() - i), &cp);
    size_t n = k > 0 ? static_cast<size_t>(k) : 1;
    if (k > 0 && cp >= 0) {
      auto cat = utf8proc_category(cp);
      // Relies on the letter categories being contiguous in utf8proc, from LU to LO. Combining
      // marks fall outside the range, so an accent stored as a separate code point is dropped.
      bool letra = cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
      bool num = cat == UTF8PROC_CATEGORY_ND;
      bool branco = cp == '_' || cat == UTF8PROC_CATEGORY_ZS || cp == '\t' || cp == '\n' ||
                    cp == '\r' || cp == '\v' || cp == '\f';
      if (branco) {
        if (!em_branco) limpo.push_back('-');
        em_branco = true;
      } else if (letra || num || cp == '-') {
        // Other characters are skipped without touching em_branco, so in "a / b" the two blanks
        // still count as one run and give "a-b".
        limpo.append(base, i, n);
        em_branco = false;
      }
    }
    i += n;
  }
  // Trims hyphens at both ends. A title with nothing usable, such as "***", falls back to
  // "listagem".
  size_t a = limpo.find_first_not_of('-');
  size_t b = limpo.find_last_not_of('-');
  limpo = a == std::string::npos ? std::string("listagem") : limpo.substr(a, b - a + 1);
  char carimbo[32];
  // The stamp already ends in a dot, so extensao must come without one.
  std::snprintf(carimbo, sizeof carimbo, "-%04d%02d%02d-%02d%02d.", q.ano, q.mes, q.dia, q.hora,
                q.minuto);
  return limpo + carimbo + std::string(extensao);
}

std::string para_csv(const std::vector<Coluna>& colunas, const std::vector<Linha>& linhas) {
  // The BOM lets spreadsheet programs recognise UTF-8; without it they may misread accented
  // letters.
  std::string s = "\xEF\xBB\xBF";
  for (size_t j = 0; j < colunas.size(); ++j) {
    if (j) s.push_back(';');
    campo_csv(s, colunas[j].rotulo);
  }
  s += "\r\n";
  for (const Linha& l : linhas) {
    for (size_t j = 0; j < l.size(); ++j) {
      if (j) s.push_back(';');
      // A missing value writes nothing, but its separator is already there, so later values keep
      // their columns.
      if (l[j]) campo_csv(s, *l[j]);
    }
    s += "\r\n";
  }
  return s;
}

std::string exportar(std::string_view formato, std::string_view titulo,
                     const std::vector<Coluna>& colunas, const std::vector<Linha>& linhas) {
  // Lowercased only for the comparison; the error message quotes the format as it was given.
  std::string f = minusculas(formato);
  if (f == "csv") return para_csv(colunas, linhas);
  if (f == "xlsx") return para_xlsx(titulo, colunas, linhas);
  if (f == "pdf") return para_pdf(titulo, colunas, linhas);
  throw ExportacaoError("Formato de exportação desconhecido: " + std::string(formato));
}

ArquivoExportado preparar(std::string_view formato, std::string_view titulo,
                          const std::vector<Coluna>& colunas, const std::vector<Linha>& linhas) {
  // The empty list is refused here, since exportar accepts one: para_csv would write just the
  // header row.
  if (linhas.empty()) throw ExportacaoError("Não há nada para exportar nesta listagem.");
  ArquivoExportado a;
  a.bytes = exportar(formato, titulo, colunas, linhas);
  // Runs after exportar, which throws on an unknown format, so only a known one becomes the
  // extension.
  a.nome_sugerido = nome_de_arquivo(titulo, minusculas(formato));
  a.linhas = linhas.size();
  return a;
}

}  // namespace quelta::exportacao
