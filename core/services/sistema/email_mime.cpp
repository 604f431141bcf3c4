/*
 * Turns a message with sender, recipients, text, optional HTML and attachments into the complete
 * text of a MIME e-mail. The headers are written first, and the body is then built from the inside
 * out: the text part, or text and HTML as alternatives, is wrapped in a mixed container when there
 * are attachments. Text travels as quoted-printable and attachments as base64, while header values
 * go through line-break removal and, when needed, encoded words. The functions share no mutable
 * state, so what they produce depends on their arguments, apart from the random identifiers and
 * the current date used when none is given.
 */
#include "core/services/sistema/email_mime.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <stdexcept>

#include "core/comum/texto.hpp"

namespace quelta::mime {

using namespace quelta::texto;

namespace {

constexpr const char* CRLF = "\r\n";
constexpr char HEX[] = "0123456789ABCDEF";
// Longest line, not counting CRLF, that the encoders below aim for.
constexpr size_t LINHA_MAXIMA = 76;

// Returns two hexadecimal digits per byte, so 12 bytes give 24 characters. If the generator fails
// it throws, because a repeated or predictable value would defeat its use in part boundaries and
// message ids.
std::string hex_aleatorio(size_t bytes) {
  std::string b(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("Falha do gerador aleatório.");
  std::string r;
  for (unsigned char c : b) {
    r += static_cast<char>(std::tolower(HEX[c >> 4]));
    r += static_cast<char>(std::tolower(HEX[c & 15]));
  }
  return r;
}

std::string base64(std::string_view b) {
  static constexpr char T[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  r.reserve((b.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around to a huge number for inputs
  // shorter than two bytes.
  for (; i + 2 < b.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(b[i]) << 16) |
                       (static_cast<unsigned char>(b[i + 1]) << 8) | static_cast<unsigned char>(b[i + 2]);
    r += T[(v >> 18) & 63];
    r += T[(v >> 12) & 63];
    r += T[(v >> 6) & 63];
    r += T[v & 63];
  }
  // One or two leftover bytes still produce four characters, padded with "=". "Man" gives "TWFu",
  // "Ma" gives "TWE=" and "M" gives "TQ==".
  if (i < b.size()) {
    unsigned v = static_cast<unsigned char>(b[i]) << 16;
    if (i + 1 < b.size()) v |= static_cast<unsigned char>(b[i + 1]) << 8;
    r += T[(v >> 18) & 63];
    r += T[(v >> 12) & 63];
    r += i + 1 < b.size() ? T[(v >> 6) & 63] : '=';
    r += '=';
  }
  return r;
}

bool ascii_imprimivel(std::string_view s) {
  // Bytes from 0x80 up fail whether char is signed or not: as negatives they miss the lower bound,
  // as positives the upper one. Tabs and line breaks fail too, and empty text passes.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Tamanho em bytes do caractere UTF-8 que começa em c (1 para byte solto, que segue sozinho).
size_t tamanho_utf8(unsigned char c) {
  // Looks just at the first byte and does not check the ones that follow, so the caller must limit
  // the result to the end of the text.
  if (c >= 0xf0 && c < 0xf8) return 4;
  if (c >= 0xe0) return c < 0xf0 ? 3 : 1;
  if (c >= 0xc0) return 2;
  return 1;
}

// Parâmetro de nome no formato estendido: os bytes fora dos caracteres de atributo em %XX.
std::string por_cento(std::string_view s) {
  static constexpr std::string_view LIVRES = "!#$&+-.^_`|~";
  std::string r;
  // Works byte by byte, so "é" in UTF-8 becomes %C3%A9 and a space becomes %20.
  for (unsigned char c : s) {
    if (std::isalnum(c) || LIVRES.find(static_cast<char>(c)) != std::string_view::npos) {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += HEX[c >> 4];
      r += HEX[c & 15];
    }
  }
  return r;
}

// Puts the text in quotes and escapes quotes and backslashes. It does not deal with line breaks,
// so callers test ascii_imprimivel first.
std::string aspas(std::string_view s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

// O domínio do remetente para o Message-ID, só com o que um domínio pode ter.
std::string dominio_de(std::string_view endereco) {
  // Takes what follows the last "@". An address without one, or with nothing usable after it, gets
  // the fixed fallback domain, so the Message-ID keeps both its halves.
  const size_t arroba = endereco.rfind('@');
  std::string d;
  if (arroba != std::string_view::npos)
    for (char c : endereco.substr(arroba + 1))
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') d += c;
  return d.empty() ? "quelta.local" : d;
}

// Writes the value as it comes. Line breaks must already have been removed, except for the CRLF
// plus space used to fold long values.
std::string cabecalho(std::string_view nome, std::string_view valor) {
  return std::string(nome) + ": " + std::string(valor) + CRLF;
}

// Os cabeçalhos e o corpo de uma parte de texto (text/plain ou text/html) em quoted-printable.
std::string parte_texto(std::string_view subtipo, std::string_view conteudo) {
  return "Content-Type: text/" + std::string(subtipo) + "; charset=UTF-8" + CRLF +
         "Content-Transfer-Encoding: quoted-printable" + CRLF + CRLF + quoted_printable(conteudo);
}

std::string parte_anexo(const Anexo& a) {
  std::string tipo = "Content-Type: " + a.tipo;
  std::string disposicao = "Content-Disposition: attachment";
  // A printable ASCII name goes in quotes in both headers. Any other name is written twice, in two
  // encodings; the 7 passed to codificar_cabecalho is the width of the space, name= and opening
  // quote that precede it on the line.
  if (ascii_imprimivel(a.nome)) {
    tipo += "; name=" + aspas(a.nome);
    disposicao += "; filename=" + aspas(a.nome);
  } else {
    // Leitores antigos só entendem o nome codificado no Content-Type; os atuais, o parâmetro
    // estendido. Um filename simples ao lado esconderia o estendido em vários leitores.
    tipo += ";" + std::string(CRLF) + " name=\"" + codificar_cabecalho(a.nome, 7) + "\"";
    disposicao += ";" + std::string(CRLF) + " filename*=UTF-8''" + por_cento(a.nome);
  }
  return tipo + CRLF + disposicao + CRLF + "Content-Transfer-Encoding: base64" + CRLF + CRLF +
         base64_linhas(a.conteudo);
}

// Partes com a fronteira dada, cada uma já com cabeçalhos e corpo.
std::string multiparte(std::string_view fronteira, const std::vector<std::string>& partes) {
  std::string r;
  for (const std::string& p : partes) {
    r += "--" + std::string(fronteira) + CRLF + p;
    // A boundary must start on its own line, so a CRLF is added when the part does not end with
    // one. The contents are not searched for the boundary text; that they differ rests on its
    // random digits.
    if (r.size() < 2 || r.compare(r.size() - 2, 2, CRLF) != 0) r += CRLF;
  }
  return r + "--" + std::string(fronteira) + "--" + CRLF;
}

}  // namespace

// A line break inside a header value would end that header and start another, so each one becomes
// a space. CRLF counts as a single break: "a\r\nb" gives "a b".
std::string sem_quebras(std::string_view valor) {
  std::string r;
  r.reserve(valor.size());
  for (size_t i = 0; i < valor.size(); ++i) {
    const char c = valor[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < valor.size() && valor[i + 1] == '\n') ++i;
      r += ' ';
    } else {
      r += c;
    }
  }
  return r;
}

std::string codificar_cabecalho(std::string_view valor_cru, size_t usado) {
  // The parameter usado is the width already taken on the line by the header name. With the 9
  // columns of "Subject: ", plain text of 67 characters is kept as it is, while 68 go over 76 and
  // the text is encoded even if it is pure ASCII.
  const std::string valor = sem_quebras(valor_cru);
  // "=?" num texto simples seria lido como palavra codificada: vai codificado também.
  if (ascii_imprimivel(valor) && valor.find("=?") == std::string::npos &&
      usado + valor.size() <= LINHA_MAXIMA)
    return valor;
  // Cada palavra: "=?UTF-8?B?" + base64 + "?=" (12 caracteres fixos) cabendo na linha.
  std::string r;
  size_t i = 0;
  size_t coluna = usado;
  while (i < valor.size()) {
    // For the first word after "Subject: " this leaves 76 - 9 - 12 = 55 columns. Base64 works in
    // groups of four characters for three bytes, so 55 / 4 * 3 gives 39 bytes, and the line ends
    // at column 73.
    const size_t espaco = LINHA_MAXIMA > coluna + 12 + 4 ? LINHA_MAXIMA - coluna - 12 : 4;
    const size_t max_bytes = std::max<size_t>(espaco / 4 * 3, 3);
    size_t fim = i;
    while (fim < valor.size()) {
      const size_t n = tamanho_utf8(static_cast<unsigned char>(valor[fim]));
      // Stops before a character that would not fit, so no character is split between words, as
      // each word must decode on its own. The fim > i test lets at least one character through
      // even when it exceeds the limit; without it the outer loop would never advance.
      if (fim + n - i > max_bytes && fim > i) break;
      fim = std::min(valor.size(), fim + n);
    }
    // Readers drop the white space between neighbouring encoded words, so this fold does not show
    // up in the decoded text.
    if (!r.empty()) r += "\r\n ";
    const std::string palavra = "=?UTF-8?B?" + base64(std::string_view(valor).substr(i, fim - i)) + "?=";
    r += palavra;
    coluna = 1 + palavra.size();
    i = fim;
  }
  return r;
}

std::string formatar_endereco(const Endereco& e) {
  const std::string endereco = sem_quebras(aparar(e.endereco));
  const std::string nome = aparar(sem_quebras(e.nome));
  // Without a name the bare address is returned, with no angle brackets.
  if (nome.empty()) return endereco;
  std::string n;
  if (ascii_imprimivel(nome) && nome.find("=?") == std::string::npos) n = aspas(nome);
  else n = codificar_cabecalho(nome, 6);
  return n + " <" + endereco + ">";
}

// Makes a file name fit to send: last path component, no control characters, "_" in place of
// characters that Windows forbids, and at most 150 bytes. "C:\pasta\a?.pdf" becomes "a_.pdf".
std::string nome_de_anexo(std::string_view nome) {
  // Só o nome final: "../../x.pdf" ou "C:\\pasta\\x.pdf" não levam o caminho ao destinatário.
  const size_t barra = nome.find_last_of("/\\");
  if (barra != std::string_view::npos) nome = nome.substr(barra + 1);
  std::string limpo;
  for (unsigned char c : nome) {
    if (c < 0x20 || c == 0x7f) continue;
    if (std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos) {
      limpo += '_';
      continue;
    }
    limpo += static_cast<char>(c);
  }
  // Bytes que não formam UTF-8 não têm nome legível em leitor nenhum: o nome fica em ASCII.
  if (!utf8_valido(limpo))
    for (char& c : limpo)
      if (static_cast<unsigned char>(c) >= 0x80) c = '_';
  std::string r = aparar(limpo);
  while (!r.empty() && (r.front() == '.' || r.front() == ' ')) r.erase(r.begin());
  while (!r.empty() && (r.back() == '.' || r.back() == ' ')) r.pop_back();
  constexpr size_t MAXIMO = 150;
  if (r.size() > MAXIMO) {
    const size_t ponto = r.rfind('.');
    // Keeps the extension when it has at most 10 bytes including the dot. A 200-byte name ending
    // in ".pdf" is cut to 146 bytes plus ".pdf"; a longer ending is treated as part of the name
    // and cut with it.
    std::string ext = ponto != std::string::npos && r.size() - ponto <= 10 ? r.substr(ponto) : "";
    std::string base = r.substr(0, MAXIMO - ext.size());
    // Não corta no meio de um caractere UTF-8.
    while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xc0) == 0x80) base.pop_back();
    // Drops the lead byte left by the loop above. A multibyte character that was complete at the
    // cut goes as well, so the result can be a few bytes under the limit.
    if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xc0) base.pop_back();
    r = base + ext;
  }
  // Names such as "..." or "pasta/" are empty by this point and get a fixed name.
  return r.empty() ? "anexo" : r;
}

std::string tipo_por_extensao(std::string_view nome) {
  // The 14 must match the number of entries. With fewer, the array would be filled up with empty
  // pairs, and a name ending in a dot would match one and get an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> TIPOS{{
      {"pdf", "application/pdf"},
      {"csv", "text/csv"},
      {"txt", "text/plain"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"xml", "application/xml"},
      {"json", "application/json"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"zip", "application/zip"},
      {"rem", "text/plain"},
  }};
  const size_t ponto = nome.rfind('.');
  if (ponto == std::string_view::npos) return "application/octet-stream";
  // The extension is lowercased before the lookup, so "NOTA.PDF" is recognised. In "x.tar.gz" just
  // "gz" counts, and an extension outside the table gets the generic binary type.
  const std::string ext = minusculas(nome.substr(ponto + 1));
  for (const auto& [e, t] : TIPOS)
    if (e == ext) return std::string(t);
  return "application/octet-stream";
}

std::string quoted_printable(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() + texto.size() / 8);
  size_t coluna = 0;
  auto quebra_suave = [&](size_t proximo) {
    // Leaves one column for the "=" that marks a soft break. At column 73 a three-character escape
    // would reach 76, so the line is broken first and the escape stays whole.
    if (coluna + proximo > LINHA_MAXIMA - 1) {
      r += "=\r\n";
      coluna = 0;
    }
  };
  for (size_t i = 0; i < texto.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    if (c == '\r' || c == '\n') {
      // CRLF, a lone CR and a lone LF all come out as one CRLF, which the reader sees as a real
      // line break, unlike the soft one.
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
      r += CRLF;
      coluna = 0;
      continue;
    }
    const bool fim_de_linha = i + 1 == texto.size() || texto[i + 1] == '\r' || texto[i + 1] == '\n';
    // Espaço ou tabulação no fim da linha seriam removidos no caminho: vão codificados.
    const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !fim_de_linha);
    if (literal) {
      quebra_suave(1);
      r += static_cast<char>(c);
      coluna += 1;
    } else {
      quebra_suave(3);
      r += '=';
      r += HEX[c >> 4];
      r += HEX[c & 15];
      coluna += 3;
    }
  }
  // The result ends in CRLF even for empty text, so what follows starts on a new line.
  if (r.size() < 2 || r.compare(r.size() - 2, 2, CRLF) != 0) r += CRLF;
  return r;
}

std::string base64_linhas(std::string_view bytes) {
  const std::string b = base64(bytes);
  std::string r;
  r.reserve(b.size() + b.size() / 38 + 2);
  // The last append takes just what is left, because std::string stops at the end by itself. Empty
  // content gives no lines at all.
  for (size_t i = 0; i < b.size(); i += LINHA_MAXIMA) {
    r.append(b, i, LINHA_MAXIMA);
    r += CRLF;
  }
  return r;
}

std::string data_rfc5322(long long segundos_utc) {
  // Day and month names are fixed in English because the mail date format requires it; names taken
  // from the system locale could come out in Portuguese.
  static constexpr const char* DIAS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* MESES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(segundos_utc);
  std::tm tm{};
  // Converts to UTC, which is what makes the fixed +0000 correct. Zero seconds gives "Thu, 01 Jan
  // 1970 00:00:00 +0000".
  gmtime_r(&t, &tm);
  char b[64];
  std::snprintf(b, sizeof b, "%s, %02d %s %04d %02d:%02d:%02d +0000", DIAS[tm.tm_wday], tm.tm_mday,
                MESES[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return b;
}

std::string escrever(const Mensagem& m) {
  std::string r;
  r += cabecalho("Date", m.data.empty() ? data_rfc5322(std::time(nullptr)) : sem_quebras(m.data));
  r += cabecalho("From", formatar_endereco(m.de));
  std::string para;
  for (const Endereco& e : m.para) {
    // Puts each further recipient on a folded line, so a long list does not become one huge header
    // line.
    if (!para.empty()) para += ",\r\n ";
    para += formatar_endereco(e);
  }
  r += cabecalho("To", para);
  r += cabecalho("Subject", codificar_cabecalho(m.assunto, 9));
  r += cabecalho("Message-ID", m.id_mensagem.empty()
                                   ? "<" + hex_aleatorio(16) + "@" + dominio_de(m.de.endereco) + ">"
                                   : sem_quebras(m.id_mensagem));
  r += cabecalho("MIME-Version", "1.0");

  std::string corpo;
  if (m.html.empty()) {
    corpo = parte_texto("plain", m.texto);
  } else {
    // Plain text comes before HTML because in multipart/alternative the last version a reader can
    // show is the preferred one.
    const std::string f = "alt_" + hex_aleatorio(12);
    corpo = "Content-Type: multipart/alternative; boundary=\"" + f + "\"" + CRLF + CRLF +
            multiparte(f, {parte_texto("plain", m.texto), parte_texto("html", m.html)});
  }
  // corpo already begins with its own Content-Type header, so appending it directly continues the
  // header block. For the same reason it can serve unchanged as the first part of the mixed
  // container below.
  if (m.anexos.empty()) return r + corpo;

  // The prefix differs from the "alt_" of the inner container, so the two nested boundaries cannot
  // be confused.
  const std::string f = "mix_" + hex_aleatorio(12);
  std::vector<std::string> partes{corpo};
  for (const Anexo& a : m.anexos) partes.push_back(parte_anexo(a));
  return r + "Content-Type: multipart/mixed; boundary=\"" + f + "\"" + CRLF + CRLF +
         multiparte(f, partes);
}

}  // namespace quelta::mime
