// Pasta de trabalho XLSX escrita direto: as seis partes do pacote, comprimidas com deflate (zlib)
// num ZIP montado aqui. A planilha é gerada e comprimida em blocos, sem ter o XML inteiro na
// memória ao mesmo tempo.
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/services/exportacao/exportacao_detalhe.hpp"
#include "core/services/exportacao/exportacao_service.hpp"

namespace quelta::exportacao {

namespace {

// Turns a title, the column definitions and the rows into the bytes of a one-sheet workbook.
// para_xlsx works out letters, styles and widths per column, writes the small fixed parts whole,
// then streams the sheet through a text buffer that is emptied into Zip whenever it nears its
// capacity. Zip holds one open entry at a time, so the calls go abrir, escrever as often as
// needed, fechar, and terminar once at the end. Part paths, relationship ids and style indexes are
// repeated across the XML builders and para_xlsx, and have to change together.
constexpr std::string_view DECLARACAO =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// ---- ZIP ----

void le16(std::string& s, uint32_t v) {
  // ZIP integers are little-endian, so the low byte goes first: 0x04034b50 through le32 comes out
  // as 50 4B 03 04. Bits above the sixteenth are dropped here, which is why le32 can hand over its
  // two halves.
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void le32(std::string& s, uint32_t v) {
  le16(s, v & 0xFFFF);
  le16(s, v >> 16);
}
void por_le32(std::string& s, size_t pos, uint32_t v) {
  // Overwrites four bytes that already exist and appends nothing, so pos + 3 must lie inside the
  // string.
  for (int i = 0; i < 4; ++i) s[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Os campos que o cabeçalho local e a entrada do diretório central repetem, na mesma ordem:
// versão necessária até o tamanho do nome.
void campos_da_entrada(std::string& s, uint32_t crc, uint32_t comprimido, uint32_t bruto,
                       size_t tamanho_nome) {
  le16(s, 20);  // versão necessária 2.0 (deflate)
  le16(s, 0);   // flags
  le16(s, 8);   // método deflate
  le16(s, 0);   // hora DOS 00:00 e data 1980-01-01: saída reproduzível
  le16(s, 0x21);
  // In a local header this field starts at byte 14: 4 of signature plus five 16-bit fields. The
  // two sizes follow at 18 and 22. fechar() patches at those same offsets, so adding or moving a
  // field above means changing them too.
  le32(s, crc);
  le32(s, comprimido);
  le32(s, bruto);
  le16(s, static_cast<uint32_t>(tamanho_nome));
}

// Escreve um ZIP na memória, uma entrada de cada vez, cada uma comprimida em fluxo: o cabeçalho
// local é escrito com CRC e tamanhos zerados e corrigido ao fechar a entrada (o arquivo inteiro
// está na memória, então não é preciso descritor de dados).
class Zip {
 public:
  Zip() { saida_.reserve(1 << 16); }
  // An entry is still open here only when an exception interrupted it; zlib's internal state is
  // then released. After a normal fechar() or a failed deflateInit2, aberto_ is false and there is
  // nothing to end.
  ~Zip() {
    if (aberto_) deflateEnd(&z_);
  }

  void abrir(std::string nome) {
    Entrada e;
    e.nome = std::move(nome);
    // The offset is taken before the signature is written, because the central directory must
    // point at the first byte of the local header.
    e.deslocamento = saida_.size();
    le32(saida_, 0x04034b50);
    campos_da_entrada(saida_, 0, 0, 0, e.nome.size());  // CRC, tamanhos: corrigidos em fechar()
    le16(saida_, 0);                                    // extra
    saida_ += e.nome;
    // Compressed data begins right after the name; fechar() subtracts this position from the final
    // size to get the compressed length.
    e.inicio_dados = saida_.size();
    entradas_.push_back(std::move(e));
    // Zeroed allocator fields tell zlib to use its default allocation, and a second entry must not
    // inherit anything from the first. The negative window size in the call below asks for raw
    // deflate, with no zlib header or trailer, as ZIP entries require.
    std::memset(&z_, 0, sizeof z_);
    // Nível 1: o XML de planilha é muito repetitivo, e o nível rápido já o reduz a uma fração;
    // os níveis altos custam várias vezes o tempo para ganhar poucos por cento.
    if (deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw ExportacaoError("Não foi possível comprimir a planilha.");
    aberto_ = true;
    // With a null buffer crc32 returns the starting value of the checksum; comprimir() then
    // carries it on from block to block.
    crc_ = crc32(0L, Z_NULL, 0);
    bruto_ = 0;
  }

  void escrever(std::string_view dados) { comprimir(dados, Z_NO_FLUSH); }

  void fechar() {
    // Z_FINISH pushes out what deflate still holds, so the compressed size can be measured only
    // after this call.
    comprimir({}, Z_FINISH);
    deflateEnd(&z_);
    aberto_ = false;
    Entrada& e = entradas_.back();
    // Sizes stay in size_t until the check below has passed; the header fields have 32 bits and
    // the narrowing casts would otherwise wrap without notice.
    size_t comprimido = saida_.size() - e.inicio_dados;
    if (comprimido > 0xFFFFFFFFu || bruto_ > 0xFFFFFFFFu || saida_.size() > 0xFFFFFFFFu)
      throw ExportacaoError("A listagem é grande demais para uma planilha XLSX.");
    e.crc = static_cast<uint32_t>(crc_);
    e.comprimido = static_cast<uint32_t>(comprimido);
    e.bruto = static_cast<uint32_t>(bruto_);
    // The same three values stay in the Entrada as well, since terminar() repeats them in the
    // central directory and a reader expects both copies to agree.
    por_le32(saida_, e.deslocamento + 14, e.crc);
    por_le32(saida_, e.deslocamento + 18, e.comprimido);
    por_le32(saida_, e.deslocamento + 22, e.bruto);
  }

  void parte(std::string nome, std::string_view conteudo) {
    abrir(std::move(nome));
    escrever(conteudo);
    fechar();
  }

  std::string terminar() {
    // Where the central directory starts, which is also the end of the last entry. Every entry
    // must already be closed, otherwise its CRC and sizes would still be zero.
    const size_t inicio = saida_.size();
    for (const Entrada& e : entradas_) {
      le32(saida_, 0x02014b50);
      le16(saida_, 20);  // feito por: 2.0
      campos_da_entrada(saida_, e.crc, e.comprimido, e.bruto, e.nome.size());
      le16(saida_, 0);  // extra
      le16(saida_, 0);  // comentário
      le16(saida_, 0);  // disco
      le16(saida_, 0);  // atributos internos
      le32(saida_, 0);  // atributos externos
      le32(saida_, static_cast<uint32_t>(e.deslocamento));
      saida_ += e.nome;
    }
    // Measured before the final record is appended, because that record stores the length of the
    // directory alone.
    const size_t tamanho = saida_.size() - inicio;
    if (saida_.size() > 0xFFFFFFFFu)
      throw ExportacaoError("A listagem é grande demais para uma planilha XLSX.");
    le32(saida_, 0x06054b50);
    le16(saida_, 0);
    le16(saida_, 0);
    // The count goes in twice: entries on this disk and entries in total, equal in a single-volume
    // file.
    le16(saida_, static_cast<uint32_t>(entradas_.size()));
    le16(saida_, static_cast<uint32_t>(entradas_.size()));
    le32(saida_, static_cast<uint32_t>(tamanho));
    le32(saida_, static_cast<uint32_t>(inicio));
    le16(saida_, 0);
    // saida_ is a member, so without the move the whole file would be copied. It leaves the Zip
    // without its content, so this is the last call on the object.
    return std::move(saida_);
  }

 private:
  struct Entrada {
    std::string nome;
    size_t deslocamento = 0, inicio_dados = 0;
    uint32_t crc = 0, comprimido = 0, bruto = 0;
  };

  void comprimir(std::string_view dados, int modo) {
    // fechar() passes an empty view whose pointer is null, and crc32 with a null buffer would
    // return the initial value and wipe the checksum gathered so far.
    if (!dados.empty()) {
      crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(dados.data()),
                   static_cast<uInt>(dados.size()));
      bruto_ += dados.size();
    }
    // The cast only satisfies zlib's non-const field; deflate reads the input and doesn't write to
    // it.
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z_.avail_in = static_cast<uInt>(dados.size());
    for (;;) {
      // Room for the worst case of the remaining input, and at least 16 KiB, so one pass is
      // usually enough; the loop covers the cases where it isn't.
      size_t livre = std::max<size_t>(deflateBound(&z_, z_.avail_in) + 64, 1 << 14);
      size_t antes = saida_.size();
      saida_.resize(antes + livre);
      // The pointer is taken after resize(), which may have moved the buffer, and is taken again
      // on each pass for the same reason.
      z_.next_out = reinterpret_cast<Bytef*>(saida_.data() + antes);
      z_.avail_out = static_cast<uInt>(livre);
      int r = deflate(&z_, modo);
      // Cuts the string back to the bytes really produced: with livre = 16384 and avail_out =
      // 16000, 384 bytes remain.
      saida_.resize(antes + (livre - z_.avail_out));
      if (r == Z_STREAM_ERROR) throw ExportacaoError("Não foi possível comprimir a planilha.");
      // Finishing ends only at Z_STREAM_END. Otherwise the input must be used up and output space
      // left over, since a full buffer may mean that more is waiting. An extra pass with nothing
      // to do returns Z_BUF_ERROR, which is harmless and ends the loop here.
      if (modo == Z_FINISH ? r == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
    }
  }

  std::string saida_;
  std::vector<Entrada> entradas_;
  // zlib keeps a pointer back to this structure, so the Zip must stay at the same address while an
  // entry is open.
  z_stream z_{};
  bool aberto_ = false;
  uLong crc_ = 0;
  size_t bruto_ = 0;
};

// ---- XML ----

bool hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Texto de elemento: &, < e > escapados; caracteres que o XML 1.0 não admite (controles fora de
// tabulação e quebras, U+FFFE, U+FFFF) na forma _xHHHH_ com que o formato os guarda; um "_x"
// literal seguido de quatro dígitos hexadecimais e "_" tem o "_" escrito _x005F_, para não ser
// lido de volta como escape; bytes UTF-8 inválidos viram U+FFFD.
void escapar_texto(std::string& s, std::string_view t, bool atributo = false) {
  size_t i = 0, n = t.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"':
          if (atributo) s += "&quot;"; else s.push_back('"');
          break;
        case '_':
          // For example "_x0041_" becomes "_x005F_x0041_", which reads back as the original text.
          // Only the first underscore is consumed, so the closing one is examined again and can
          // itself start another sequence.
          if (i + 6 < n && t[i + 1] == 'x' && hex(t[i + 2]) && hex(t[i + 3]) && hex(t[i + 4]) &&
              hex(t[i + 5]) && t[i + 6] == '_')
            s += "_x005F_";
          else
            s.push_back('_');
          break;
        default:
          // Inside an attribute, tab and line breaks are escaped as well, because an XML parser
          // turns them into spaces there.
          if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (atributo && c < 0x20)) {
            char buf[8];
            // The result has seven characters, such as _x001F_, and with the terminator fills the
            // eight bytes of buf exactly.
            std::snprintf(buf, sizeof buf, "_x%04X_", c);
            s += buf;
          } else {
            s.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    size_t k = detail::comprimento_utf8(t.substr(i));
    if (k == 0) {
      s += "\xEF\xBF\xBD";
      // Advances a single byte, so decoding resumes at the next one and a broken sequence doesn't
      // swallow valid text after it.
      ++i;
      continue;
    }
    std::string_view cp = t.substr(i, k);
    if (cp == "\xEF\xBF\xBE" || cp == "\xEF\xBF\xBF")
      s += (cp[2] == '\xBE') ? "_xFFFE_" : "_xFFFF_";
    else
      s += cp;
    i += k;
  }
}

// Column letters from a zero-based index. This is base 26 without a zero digit, hence the
// decrement on each round: 0 gives A, 25 gives Z, and 26 becomes 27, then 26, which yields A with
// 1 left over, then another A, so AA.
std::string letras_coluna(size_t i) {
  std::string s;
  ++i;
  while (i > 0) {
    --i;
    s.insert(s.begin(), static_cast<char>('A' + i % 26));
    i /= 26;
  }
  return s;
}

// Cell value with a point and no needless zeros, keeping at least one decimal: "7" becomes "7.0"
// and "10.50" becomes "10.5". Negative zero loses its sign.
std::string numero_xlsx(const Decimal& d) {
  std::string t = d.texto();
  size_t ponto = t.find('.');
  if (ponto != std::string::npos) {
    size_t fim = t.find_last_not_of('0');
    t.erase(fim == ponto ? ponto + 2 : fim + 1);  // "10.00" -> "10.0", "1234.50" -> "1234.5"
    if (fim == ponto) t[ponto + 1] = '0';
  } else {
    t += ".0";
  }
  if (t == "-0.0") t = "0.0";
  return t;
}

// O nome da planilha: sem os caracteres que o formato proíbe num nome de aba (: ? * [ ] e
// controles; "/" e "\" viram "-"), sem apóstrofo nas pontas, até 31 caracteres.
std::string nome_da_planilha(std::string_view titulo) {
  std::string limpo;
  for (size_t i = 0; i < titulo.size();) {
    unsigned char c = static_cast<unsigned char>(titulo[i]);
    // The lower bound is tested before strchr, which would otherwise match a zero byte against the
    // terminator of the list.
    if (c < 0x80) {
      if (c == '/' || c == '\\') limpo.push_back('-');
      else if (c >= 0x20 && c != 0x7F && !std::strchr(":?*[]", c)) limpo.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t k = detail::comprimento_utf8(titulo.substr(i));
    if (k == 0) { ++i; continue; }
    limpo.append(titulo.substr(i, k));
    i += k;
  }
  while (!limpo.empty() && limpo.front() == '\'') limpo.erase(limpo.begin());
  // Excel conta em unidades UTF-16: um caractere fora do plano básico vale dois.
  std::string cortado;
  int unidades = 0;
  for (size_t i = 0; i < limpo.size();) {
    // limpo holds only ASCII and sequences already accepted above, so k is at least 1 and the loop
    // advances.
    size_t k = static_cast<unsigned char>(limpo[i]) < 0x80 ? 1 : detail::comprimento_utf8(
        std::string_view(limpo).substr(i));
    int u = k == 4 ? 2 : 1;
    // Stops before a character that doesn't fit whole: with 30 units used, one that counts as two
    // is left out rather than split. The cut can leave an apostrophe at the end, which is why that
    // end is trimmed only afterwards.
    if (unidades + u > 31) break;
    unidades += u;
    cortado.append(limpo, i, k);
    i += k;
  }
  while (!cortado.empty() && cortado.back() == '\'') cortado.pop_back();
  if (detail::apenas_brancos(cortado)) return "Listagem";
  return cortado;
}

// Declares the type of each part. Every PartName is the path given to Zip in para_xlsx with a
// leading slash; the two .rels parts are covered by their extension.
std::string content_types() {
  std::string s(DECLARACAO);
  s += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
       "relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
       "officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-"
       "officedocument.spreadsheetml.styles+xml\"/>"
       "</Types>";
  return s;
}

// Entry point of the package: a reader starts here to find the workbook. Target is relative to the
// package root.
std::string rels() {
  std::string s(DECLARACAO);
  s += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
       "</Relationships>";
  return s;
}

std::string workbook(std::string_view titulo) {
  std::string s(DECLARACAO);
  s += "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"";
  // The cleaned name can still hold &, < or quotes, so it is escaped in attribute mode.
  escapar_texto(s, nome_da_planilha(titulo), true);
  s += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  return s;
}

// Resolves the ids used by the workbook, with targets relative to xl/. rId1 must remain the
// worksheet, because workbook() refers to it by that id.
std::string workbook_rels() {
  std::string s(DECLARACAO);
  s += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/styles\" Target=\"styles.xml\"/>"
       "</Relationships>";
  return s;
}

// Cells choose a style by its position in cellXfs: 0 plain, 1 header, 2 currency, 3 three
// decimals. para_xlsx writes those numbers directly, so new styles go at the end. Custom number
// formats start at 164 because lower ids are reserved, and the first two fills are the ones the
// format reserves, so the header colour is fill 2.
std::string estilos() {
  std::string s(DECLARACAO);
  s += "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<numFmts count=\"2\">"
       "<numFmt numFmtId=\"164\" formatCode=\"&quot;R$&quot;\\ #,##0.00\"/>"
       "<numFmt numFmtId=\"165\" formatCode=\"#,##0.000\"/>"
       "</numFmts>"
       "<fonts count=\"2\">"
       "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
       "<font><b/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/><name val=\"Calibri\"/></font>"
       "</fonts>"
       "<fills count=\"3\">"
       "<fill><patternFill patternType=\"none\"/></fill>"
       "<fill><patternFill patternType=\"gray125\"/></fill>"
       "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF1E3A5F\"/>"
       "<bgColor indexed=\"64\"/></patternFill></fill>"
       "</fills>"
       "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
       "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
       "</cellStyleXfs>"
       "<cellXfs count=\"4\">"
       "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
       "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" "
       "applyFont=\"1\" applyFill=\"1\"/>"
       "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
       "applyNumberFormat=\"1\"/>"
       "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
       "applyNumberFormat=\"1\"/>"
       "</cellXfs>"
       "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
       "</cellStyles>"
       "</styleSheet>";
  return s;
}

void anexar_inteiro(std::string& s, size_t v) {
  char buf[24];
  // 24 characters hold any 64-bit value, whose maximum has 20 digits, so the conversion can't run
  // out of room.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

}  // namespace

std::string para_xlsx(std::string_view titulo, const std::vector<Coluna>& colunas,
                      const std::vector<Linha>& linhas) {
  const size_t ncol = colunas.size();
  // Limites da planilha: além deles o Excel recusa o arquivo inteiro como corrompido.
  if (linhas.size() + 1 > 1048576 || ncol > 16384)
    throw ExportacaoError("A listagem passa do limite de uma planilha XLSX (1.048.576 linhas e "
                          "16.384 colunas); exporte em CSV.");
  std::vector<std::string> letras(ncol);
  std::vector<std::string> estilo(ncol);  // atributo s da célula numérica (vazio = estilo 0)
  std::vector<bool> numerica(ncol);
  std::vector<size_t> largura(ncol);
  for (size_t j = 0; j < ncol; ++j) {
    letras[j] = letras_coluna(j);
    const std::string& t = colunas[j].tipo;
    numerica[j] = detail::tipo_numerico(t);
    estilo[j] = t == "moeda" ? " s=\"2\"" : (t == "decimal" || t == "percentual") ? " s=\"3\"" : "";
    largura[j] = detail::comprimento_utf8_total(colunas[j].rotulo);
  }
  // Widths come from the labels and the first 400 rows only; a longer value further down doesn't
  // widen its column.
  const size_t amostra = std::min<size_t>(linhas.size(), 400);
  for (size_t i = 0; i < amostra; ++i)
    for (size_t j = 0; j < ncol && j < linhas[i].size(); ++j)
      if (linhas[i][j]) largura[j] = std::max(largura[j], detail::comprimento_utf8_total(*linhas[i][j]));

  Zip zip;
  zip.parte("[Content_Types].xml", content_types());
  zip.parte("_rels/.rels", rels());
  zip.parte("xl/workbook.xml", workbook(titulo));
  zip.parte("xl/_rels/workbook.xml.rels", workbook_rels());
  zip.parte("xl/styles.xml", estilos());

  // The sheet's entry stays open while its rows are produced, so no other part can be written
  // until fechar().
  zip.abrir("xl/worksheets/sheet1.xml");
  std::string s(DECLARACAO);
  s.reserve(1 << 18);
  s += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  // Sem colunas não há <col>: o formato não admite <cols> vazio.
  if (ncol > 0) {
    s += "<cols>";
    for (size_t j = 0; j < ncol; ++j) {
      // Two characters of slack, kept between 10 and 60: a longest text of 3 gives 10, one of 40
      // gives 42 and one of 200 gives 60.
      size_t w = std::clamp<size_t>(largura[j] + 2, 10, 60);
      s += "<col min=\"";
      anexar_inteiro(s, j + 1);
      s += "\" max=\"";
      anexar_inteiro(s, j + 1);
      s += "\" width=\"";
      anexar_inteiro(s, w);
      s += "\" customWidth=\"1\"/>";
    }
    s += "</cols>";
  }
  s += "<sheetData>";
  if (ncol > 0) {
    s += "<row r=\"1\">";
    for (size_t j = 0; j < ncol; ++j) {
      s += "<c r=\"";
      s += letras[j];
      s += "1\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
      escapar_texto(s, colunas[j].rotulo);
      s += "</t></is></c>";
    }
    s += "</row>";
  }
  char numero_linha[24];
  for (size_t i = 0; i < linhas.size(); ++i) {
    // Row numbers start at 1 and the header takes the first, so linhas[0] is row 2. The text is
    // reused in the reference of each cell of the row.
    auto r = std::to_chars(numero_linha, numero_linha + sizeof numero_linha, i + 2);
    std::string_view nl(numero_linha, static_cast<size_t>(r.ptr - numero_linha));
    s += "<row r=\"";
    s += nl;
    s += "\">";
    const Linha& linha = linhas[i];
    for (size_t j = 0; j < ncol && j < linha.size(); ++j) {
      if (!linha[j]) continue;  // ausente: sem célula
      const std::string& v = *linha[j];
      std::optional<Decimal> d;
      // A value in a numeric column that doesn't parse leaves d empty and is written as text, so
      // its content isn't lost.
      if (numerica[j]) d = numero_de(v);
      s += "<c r=\"";
      s += letras[j];
      s += nl;
      if (d) {
        // Closes the r attribute; estilo[j] brings its own leading space. A currency value in the
        // second column of the first data row becomes <c r="B2" s="2"><v>1234.5</v></c>.
        s += '"';
        s += estilo[j];
        s += "><v>";
        s += numero_xlsx(*d);
        s += "</v></c>";
      } else {
        s += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
        escapar_texto(s, v);
        s += "</t></is></c>";
      }
    }
    s += "</row>";
    // Checked after each whole row. The 4096 bytes of margin let an ordinary row fit without
    // growing the reserved buffer; a larger row just makes it grow.
    if (s.size() >= (1 << 18) - 4096) {
      zip.escrever(s);
      s.clear();
    }
  }
  s += "</sheetData><autoFilter ref=\"A1:";
  s += ncol > 0 ? letras[ncol - 1] : std::string("A");
  // The filter covers header and data: 3 columns and 10 rows give A1:C11. Without columns it is
  // A1:A1.
  anexar_inteiro(s, ncol > 0 ? linhas.size() + 1 : 1);
  s += "\"/></worksheet>";
  // Sends the rows left since the last flush together with the closing tags.
  zip.escrever(s);
  zip.fechar();
  return zip.terminar();
}

}  // namespace quelta::exportacao
