// Leitor do retorno CNAB. As posições de cada campo e as tabelas de ocorrência são dados, por
// layout e banco; o código só corta, converte e conta. Nada do que não se entende some: cada
// linha que não vira ocorrência entra em problemas com o motivo.
#include "core/services/cobranca/cnab_retorno.hpp"

#include <span>
#include <vector>

#include "core/comum/texto.hpp"
#include "core/services/cobranca/cnab_registro.hpp"

namespace quelta::cobranca {
namespace {

// Both ends are inclusive, counted as bank manuals count them: {63, 70} is eight characters, cut
// by campo as substr(62, 8).
struct Trecho {
  int de = 0, ate = 0;  // posições a partir de 1; de = 0 quando o layout não tem o campo
};

// Posições de um detalhe 400 (um registro tipo 1).
struct Posicoes400 {
  // Compared with the bank code read from the file header. The general entry must stay first in
  // POSICOES_400, since ler_400 starts from index 0 and moves only on a match.
  std::string_view banco;  // vazio: a geral
  // The table rows are filled by position, so they follow this order and not the order of the
  // columns: desconto (241-253) comes before abatimento (228-240). Reordering these fields would
  // silently swap values of the same type.
  Trecho nosso_numero, codigo, data, documento, valor, tarifa, desconto, abatimento, pago, juros,
      motivos, agencia, conta;
};

// A geral é a do layout 400 mais difundido; Itaú e Bradesco publicam as suas e elas valem.
constexpr std::array<Posicoes400, 3> POSICOES_400 = {{
    {"", {63, 70}, {109, 110}, {111, 116}, {117, 126}, {153, 165}, {176, 188}, {241, 253},
     {228, 240}, {254, 266}, {267, 279}, {319, 328}, {}, {}},
    // Itaú: erros (motivos) em 378-385, quatro pares; agência 18-21 e conta 24-28.
    {"341", {63, 70}, {109, 110}, {111, 116}, {117, 126}, {153, 165}, {176, 188}, {241, 253},
     {228, 240}, {254, 266}, {267, 279}, {378, 385}, {18, 21}, {24, 28}},
    // Bradesco: nosso número de 11 dígitos em 71-81 (o DV, em 82, fica fora); 63-70 são zeros.
    {"237", {71, 81}, {109, 110}, {111, 116}, {117, 126}, {153, 165}, {176, 188}, {241, 253},
     {228, 240}, {254, 266}, {267, 279}, {319, 328}, {25, 29}, {30, 36}},
}};

// Posições dos segmentos T e U do 240.
struct Posicoes240 {
  std::string_view banco;
  // Fields starting with t_ are positions in the segment T line and those starting with u_ are
  // positions in the segment U line. The ranges of the two groups may overlap because they are
  // different lines.
  Trecho t_codigo, t_agencia, t_conta, t_nosso_numero, t_documento, t_valor, t_tarifa, t_motivos;
  Trecho u_juros, u_desconto, u_abatimento, u_pago, u_data;
};

// As in the 400, the general entry has to be first, because ler_240 takes index 0 when no bank
// matches.
constexpr std::array<Posicoes240, 2> POSICOES_240 = {{
    {"", {16, 17}, {18, 22}, {24, 35}, {38, 57}, {59, 73}, {82, 96}, {199, 213}, {214, 223},
     {18, 32}, {33, 47}, {48, 62}, {78, 92}, {138, 145}},
    // Caixa (SIGCB): beneficiário em 24-29; modalidade (40-41) e nosso número (42-56) juntos
    // são os 17 dígitos que o boleto da Caixa leva; documento em 59-69.
    {"104", {16, 17}, {18, 22}, {24, 29}, {40, 56}, {59, 69}, {82, 96}, {199, 213}, {214, 223},
     {18, 32}, {33, 47}, {48, 62}, {78, 92}, {138, 145}},
}};

// ---- Tabelas de ocorrência ---------------------------------------------------------------

constexpr CodigoOcorrencia OCORRENCIAS_400[] = {
    {"02", "Entrada confirmada no banco", "confirmacao"},
    {"03", "Entrada rejeitada", "rejeicao"},
    {"06", "Liquidação normal", "liquidacao"},
    {"07", "Liquidação por conta", "liquidacao"},
    {"08", "Liquidação por saldo", "liquidacao"},
    {"09", "Baixa automática", "baixa"},
    {"10", "Baixa por solicitação", "baixa"},
    {"12", "Abatimento concedido", "abatimento"},
    {"14", "Vencimento alterado", "alteracao"},
    {"15", "Liquidação em cartório", "liquidacao"},
    {"16", "Liquidação em cartório (título)", "liquidacao"},
    {"17", "Liquidação após baixa", "liquidacao"},
    {"19", "Protesto confirmado", "protesto"},
    {"23", "Título enviado a cartório", "protesto"},
};

// Bradesco: os códigos próprios de recusa e de tarifa; os demais são os da tabela geral.
constexpr CodigoOcorrencia OCORRENCIAS_400_BRADESCO[] = {
    {"24", "Entrada rejeitada por CEP irregular", "rejeicao"},
    {"27", "Baixa rejeitada", "instrucao_rejeitada"},
    {"28", "Débito de tarifas/custas", "tarifa"},
    {"30", "Alteração de outros dados rejeitada", "instrucao_rejeitada"},
    {"32", "Instrução rejeitada", "instrucao_rejeitada"},
};

// Itaú: 15, 16 e 17 são recusas de instrução, não liquidações; 08 é a liquidação em cartório.
constexpr CodigoOcorrencia OCORRENCIAS_400_ITAU[] = {
    {"02", "Entrada confirmada no banco", "confirmacao"},
    {"03", "Entrada rejeitada", "rejeicao"},
    {"06", "Liquidação normal", "liquidacao"},
    {"07", "Liquidação parcial", "liquidacao"},
    {"08", "Liquidação em cartório", "liquidacao"},
    {"09", "Baixa simples", "baixa"},
    {"10", "Baixa por ter sido liquidado", "baixa"},
    {"12", "Abatimento concedido", "abatimento"},
    {"14", "Vencimento alterado", "alteracao"},
    {"15", "Baixa rejeitada", "instrucao_rejeitada"},
    {"16", "Instrução rejeitada", "instrucao_rejeitada"},
    {"17", "Alteração ou exclusão de dados rejeitada", "instrucao_rejeitada"},
    {"19", "Protesto confirmado", "protesto"},
    {"23", "Título enviado a cartório", "protesto"},
    {"24", "Instrução de protesto rejeitada", "instrucao_rejeitada"},
    {"28", "Tarifa de relação das liquidações", "tarifa"},
    {"32", "Baixa por ter sido protestado", "baixa"},
    {"60", "Entrada rejeitada (carnê)", "rejeicao"},
};

// 240 (FEBRABAN). O 22, "pagamento cancelado", não liquida: baixar um boleto porque o banco
// avisou que o pagamento foi desfeito seria o contrário do que aconteceu.
constexpr CodigoOcorrencia OCORRENCIAS_240[] = {
    {"02", "Entrada confirmada", "confirmacao"},
    {"03", "Entrada rejeitada", "rejeicao"},
    {"06", "Liquidação", "liquidacao"},
    {"09", "Baixa", "baixa"},
    {"12", "Abatimento concedido", "abatimento"},
    {"14", "Vencimento alterado", "alteracao"},
    {"17", "Liquidação após baixa", "liquidacao"},
    {"19", "Protesto confirmado", "protesto"},
    {"22", "Título com pagamento cancelado", "outro"},
    {"23", "Título enviado a cartório", "protesto"},
    {"26", "Instrução rejeitada", "instrucao_rejeitada"},
    {"28", "Débito de tarifas", "tarifa"},
    {"30", "Alteração de dados rejeitada", "instrucao_rejeitada"},
};

// As tabelas a consultar, na ordem: a do banco antes da geral, quando o banco só acrescenta.
std::vector<std::span<const CodigoOcorrencia>> tabelas(std::string_view layout, std::string_view banco) {
  // The 240 has a single table, whatever the bank.
  if (!layout_400(layout)) return {OCORRENCIAS_240};
  // Itaú's table replaces the general one, because the same code can mean something else there: 15
  // is a rejected write-off at Itaú and a settlement in the general table. A code missing from it
  // ends up as "outro".
  if (banco == "341") return {OCORRENCIAS_400_ITAU};
  // The search stops at the first match, so Bradesco's own codes win: 24 is found in the first
  // table, while 06 falls through to the general one.
  if (banco == "237") return {OCORRENCIAS_400_BRADESCO, OCORRENCIAS_400};
  return {OCORRENCIAS_400};
}

// ---- Campos ------------------------------------------------------------------------------

std::string_view campo(std::string_view l, Trecho t) {
  // A field the layout does not have, or one that runs past the end of the line, comes back empty.
  // dinheiro then reads it as 0, and the text fields become empty strings.
  if (t.de == 0 || l.size() < size_t(t.ate)) return {};
  return l.substr(size_t(t.de - 1), size_t(t.ate - t.de + 1));
}

// Dinheiro: dígitos (espaços nas pontas tolerados; todo em branco é 0) ÷ 100. Outro caractere é
// número malformado: nullopt, e a linha vai para os problemas.
std::optional<Decimal> dinheiro(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  // Digits are gathered as an integer and only then given two decimal places, so no floating point
  // is involved: "0000000012345" becomes 12345 and then 123.45. The widest money field in the
  // tables has 15 digits, far below what the type holds.
  __int128 c = 0;
  for (size_t i = a; i < b; ++i) {
    // A sign, a comma or a space between digits also lands here, since only spaces at the ends
    // were trimmed.
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    c = c * 10 + (s[i] - '0');
  }
  return Decimal::de_coeficiente(c, 2);
}

// Reads DDMMAA or DDMMAAAA and gives nullopt for anything else, including blanks and zeros. It
// never raises a problem: the callers fall back to the reading time and record that the date did
// not come from the file.
std::optional<Data> data_cnab(std::string_view s) {
  const std::string d = texto::apenas_digitos(s);
  // Comparing the sizes before and after filtering rejects a field with any character that is not
  // a digit, so the conversions below cannot fail.
  if (d.size() != s.size() || (d.size() != 8 && d.size() != 6)) return std::nullopt;
  const int dia = std::stoi(d.substr(0, 2)), mes = std::stoi(d.substr(2, 2));
  int ano = d.size() == 8 ? std::stoi(d.substr(4, 4)) : std::stoi(d.substr(4, 2));
  // Two-digit years split at 68: 150325 is 15/03/2025, 68 is 2068 and 69 is 1969.
  if (d.size() == 6) ano += ano <= 68 ? 2000 : 1900;
  // The month is tested first, so dias_no_mes is reached only with a month from 1 to 12.
  if (mes < 1 || mes > 12 || dia < 1 || ano < 1 || dia > Data::dias_no_mes(ano, mes)) {
    return std::nullopt;
  }
  return Data(ano, mes, dia);
}

// Removes everything but digits and then the leading zeros, so "00012345" becomes "12345" whatever
// the padding width. A field of zeros gives an empty string. A number compared with this one needs
// the same treatment.
std::string normalizar_nn(std::string_view s) {
  std::string d = texto::apenas_digitos(s);
  const size_t z = d.find_first_not_of('0');
  return z == std::string::npos ? "" : d.substr(z);
}

std::string latin1_para_utf8(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  // Plain ASCII is the same in both encodings and is copied as it is.
  if (ascii) return std::string(s);
  std::string o;
  o.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x80) {
      o.push_back(char(c));
    } else {
      // Each Latin-1 character from 0x80 up takes two bytes in UTF-8, the top two bits in the
      // first and the low six in the second: 0xE7 (ç) becomes 0xC3 0xA7.
      o.push_back(char(0xC0 | (c >> 6)));
      o.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return o;
}

// Cuts the reasons field into two-character codes and leaves out the blank and "00" filler:
// "03001200" gives 03 and 12. Codes are kept as text because they are not required to be digits.
std::vector<std::string> pares(std::string_view s) {
  std::vector<std::string> m;
  for (size_t i = 0; i + 1 < s.size() + 1 && i < s.size(); i += 2) {
    std::string p(s.substr(i, 2));
    if (texto::aparar(p).empty() || p == "00") continue;
    m.push_back(latin1_para_utf8(p));
  }
  return m;
}

// The text is a view into the content given to ler_retorno, so it is valid only while that buffer
// lives. Anything that goes into Retorno is copied out first.
struct Linha {
  int numero;
  std::string_view texto;
};

// Quebra só em CR/LF (CR LF, LF ou CR sozinho); nenhum outro byte é quebra de linha, nem o 0x85
// que em Latin-1 é NEL. Linhas em branco saem.
std::vector<Linha> quebrar(std::string_view c) {
  std::vector<Linha> linhas;
  int numero = 0;
  size_t i = 0;
  while (i < c.size()) {
    // Laço à mão: find_first_of com dois caracteres chama memchr a cada byte do arquivo.
    size_t f = i;
    while (f < c.size() && c[f] != '\r' && c[f] != '\n') ++f;
    const std::string_view l = c.substr(i, f - i);
    // Blank lines are counted before they are dropped, so the numbers reported in problems match
    // what a text editor shows.
    ++numero;
    // Every line kept has at least one character, and both ler_400 and the header test rely on
    // this when they read index 0 without checking.
    if (l.find_first_not_of(" \t") != std::string_view::npos) linhas.push_back({numero, l});
    i = f;
    // Two separate tests let CR LF pass as one break, while LF or CR alone also counts as one.
    if (i < c.size() && c[i] == '\r') ++i;
    if (i < c.size() && c[i] == '\n') ++i;
  }
  return linhas;
}

// Needs o.codigo already filled. An unknown code is not an error: it is kept with category "outro"
// and a description such as "Ocorrência 99", and it does not count as a settlement.
void classificar(Ocorrencia& o, std::string_view layout, std::string_view banco) {
  const CodigoOcorrencia* e = codigo_ocorrencia(o.codigo, layout, banco);
  o.descricao = e ? std::string(e->descricao) : "Ocorrência " + o.codigo;
  o.categoria = e ? std::string(e->categoria) : "outro";
  o.liquidacao = o.categoria == "liquidacao";
}

// The only place that adds a problem, which keeps linhas_ignoradas equal to the number of entries
// in problemas.
void problema(Retorno& r, int linha, std::string motivo) {
  ++r.linhas_ignoradas;
  r.problemas.push_back({linha, std::move(motivo)});
}

const std::string MALFORMADO = "Valor com caracteres que não são dígitos; linha não lida.";

// Each type 1 line stands alone and yields either one occurrence or one problem. Header and
// trailer are skipped, and a bad line does not stop the reading of the others.
void ler_400(const std::vector<Linha>& linhas, const Instante& agora, Retorno& r) {
  // An unknown or empty bank code leaves the general positions in place.
  const Posicoes400* p = &POSICOES_400[0];
  for (const Posicoes400& x : POSICOES_400) {
    if (!x.banco.empty() && x.banco == r.banco_codigo) p = &x;
  }
  for (const Linha& ln : linhas) {
    const std::string_view l = ln.texto;
    if (l[0] == '0' || l[0] == '9') continue;
    if (l[0] != '1') {
      problema(r, ln.numero, "Registro de tipo “" + latin1_para_utf8(l.substr(0, 1)) +
                                 "” desconhecido no CNAB 400.");
      continue;
    }
    // After this check all the positions in the table, which go up to 385, exist in the line. An
    // empty field therefore means only that the layout lacks it.
    if (l.size() < 400) {
      problema(r, ln.numero, "Linha de " + std::to_string(l.size()) +
                                 " caracteres, curta para um detalhe CNAB 400.");
      continue;
    }
    Ocorrencia o;
    o.linha = ln.numero;
    o.nosso_numero = normalizar_nn(campo(l, p->nosso_numero));
    o.numero_documento = texto::aparar(latin1_para_utf8(campo(l, p->documento)));
    o.agencia = texto::apenas_digitos(campo(l, p->agencia));
    o.conta = texto::apenas_digitos(campo(l, p->conta));
    o.codigo = latin1_para_utf8(campo(l, p->codigo));
    const auto valor = dinheiro(campo(l, p->valor)), tarifa = dinheiro(campo(l, p->tarifa)),
               desconto = dinheiro(campo(l, p->desconto)),
               abatimento = dinheiro(campo(l, p->abatimento)), pago = dinheiro(campo(l, p->pago)),
               juros = dinheiro(campo(l, p->juros));
    // One unreadable amount discards the whole line, so a title is never reported with part of its
    // values. The code must be two digits; blank reasons or a bad date are accepted.
    if (!valor || !tarifa || !desconto || !abatimento || !pago || !juros ||
        texto::apenas_digitos(o.codigo).size() != 2) {
      problema(r, ln.numero, MALFORMADO);
      continue;
    }
    o.valor_titulo = *valor;
    o.tarifa = *tarifa;
    o.desconto = *desconto;
    o.abatimento = *abatimento;
    o.valor_pago = *pago;
    o.juros_multa = *juros;
    const auto d = data_cnab(campo(l, p->data));
    // Without a usable date the occurrence still counts, dated with the reading time.
    // data_do_arquivo tells the two cases apart.
    o.data = d ? Instante::de_data(*d, true) : agora;
    o.data_do_arquivo = d.has_value();
    o.motivos = pares(campo(l, p->motivos));
    classificar(o, "CNAB400", r.banco_codigo);
    r.ocorrencias.push_back(std::move(o));
  }
}

// A title takes two lines here: T brings its identity, code and face value, U brings the amounts
// paid and the date. pendente holds the T until its U arrives, and only then does an occurrence
// come out.
void ler_240(const std::vector<Linha>& linhas, const Instante& agora, Retorno& r) {
  const Posicoes240* p = &POSICOES_240[0];
  for (const Posicoes240& x : POSICOES_240) {
    if (!x.banco.empty() && x.banco == r.banco_codigo) p = &x;
  }
  std::optional<Ocorrencia> pendente;
  const auto t_sem_u = [&](const Ocorrencia& o) {
    problema(r, o.linha, "Segmento T sem o U correspondente; título não lido.");
  };
  for (const Linha& ln : linhas) {
    const std::string_view l = ln.texto;
    if (l.size() < 240) {
      problema(r, ln.numero, "Linha de " + std::to_string(l.size()) +
                                 " caracteres, curta para um registro CNAB 240.");
      continue;
    }
    // Indexes start at 0 while the manuals count from 1: l[7] is column 8, the record type, and
    // l[13] further down is column 14, the segment letter.
    const char tipo = l[7];
    if (tipo == '0' || tipo == '1' || tipo == '5' || tipo == '9') continue;
    if (tipo != '3') {
      problema(r, ln.numero, "Registro de tipo “" + latin1_para_utf8(l.substr(7, 1)) +
                                 "” desconhecido no CNAB 240.");
      continue;
    }
    const char seg = l[13];
    if (seg == 'T') {
      // A second T means the first one never got its U. The problem carries the earlier line's
      // number, not the current one.
      if (pendente) t_sem_u(*pendente);
      // Cleared before the new T is checked. If that T turns out malformed nothing is pending, so
      // its U is reported as unpaired instead of being joined to an older title.
      pendente.reset();
      Ocorrencia o;
      o.linha = ln.numero;
      o.codigo = latin1_para_utf8(campo(l, p->t_codigo));
      o.agencia = texto::apenas_digitos(campo(l, p->t_agencia));
      o.conta = texto::apenas_digitos(campo(l, p->t_conta));
      o.nosso_numero = normalizar_nn(campo(l, p->t_nosso_numero));
      o.numero_documento = texto::aparar(latin1_para_utf8(campo(l, p->t_documento)));
      const auto valor = dinheiro(campo(l, p->t_valor)), tarifa = dinheiro(campo(l, p->t_tarifa));
      if (!valor || !tarifa || texto::apenas_digitos(o.codigo).size() != 2) {
        problema(r, ln.numero, MALFORMADO);
        continue;
      }
      o.valor_titulo = *valor;
      o.tarifa = *tarifa;
      o.motivos = pares(campo(l, p->t_motivos));
      pendente = std::move(o);
    } else if (seg == 'U') {
      if (!pendente) {
        problema(r, ln.numero, "Segmento U sem o T correspondente.");
        continue;
      }
      Ocorrencia o = std::move(*pendente);
      // The T is used up even if this U fails below, so a second U cannot reuse it.
      pendente.reset();
      const auto juros = dinheiro(campo(l, p->u_juros)), desconto = dinheiro(campo(l, p->u_desconto)),
                 abatimento = dinheiro(campo(l, p->u_abatimento)),
                 pago = dinheiro(campo(l, p->u_pago));
      if (!juros || !desconto || !abatimento || !pago) {
        // Reported at the line of the T, where the lost title can be identified.
        problema(r, o.linha, MALFORMADO);
        continue;
      }
      o.juros_multa = *juros;
      o.desconto = *desconto;
      o.abatimento = *abatimento;
      o.valor_pago = *pago;
      const auto d = data_cnab(campo(l, p->u_data));
      o.data = d ? Instante::de_data(*d, true) : agora;
      o.data_do_arquivo = d.has_value();
      classificar(o, "CNAB240", r.banco_codigo);
      r.ocorrencias.push_back(std::move(o));
    } else {
      // Other segments leave pendente alone, so a U that comes after one of them still finds its
      // T.
      problema(r, ln.numero, "Segmento “" + latin1_para_utf8(l.substr(13, 1)) +
                                 "” não é lido no retorno de cobrança.");
    }
  }
  // Catches a file that ends right after a T.
  if (pendente) t_sem_u(*pendente);
}

}  // namespace

// The pointer refers to the constant tables, not to the temporary list from tabelas, so it stays
// valid after the call. An unknown code gives nullptr.
const CodigoOcorrencia* codigo_ocorrencia(std::string_view codigo, std::string_view layout,
                                          std::string_view banco) {
  for (const auto& t : tabelas(layout, banco)) {
    for (const CodigoOcorrencia& c : t) {
      if (c.codigo == codigo) return &c;
    }
  }
  return nullptr;
}

std::string categoria(std::string_view codigo, std::string_view layout, std::string_view banco) {
  const CodigoOcorrencia* c = codigo_ocorrencia(codigo, layout, banco);
  return c ? std::string(c->categoria) : "outro";
}

// There is no row for "liquidacao" or "outro", so efeito returns nullptr for both and its callers
// must handle that.
const std::array<Efeito, 8> EFEITO = {{
    {"confirmacao", "Registrado", ""},
    {"rejeicao", "Rejeitado", ""},
    {"baixa", "BaixadoManual", "Baixa"},
    {"alteracao", "", "AlterarVencimento"},
    {"protesto", "", "Protestar"},
    {"abatimento", "", ""},
    {"tarifa", "", ""},
    // Instrução recusada: o boleto continua registrado como estava; só se informa.
    {"instrucao_rejeitada", "", ""},
}};

const Efeito* efeito(std::string_view cat) {
  for (const Efeito& e : EFEITO) {
    if (e.categoria == cat) return &e;
  }
  return nullptr;
}

Retorno ler_retorno(std::string_view conteudo) { return ler_retorno(conteudo, agora_utc()); }

// The time is a parameter so that the same content and instant give the same result; it is used
// only for occurrences without a readable date.
Retorno ler_retorno(std::string_view conteudo, const Instante& agora) {
  const std::vector<Linha> linhas = quebrar(conteudo);
  if (linhas.empty()) throw RetornoInvalidoError("O arquivo está vazio.");
  size_t maior = 0;
  // The longest line decides the layout, so a header with its trailing spaces cut does not
  // mislead: a 150-character header with 400-character details is still CNAB400. Shorter lines are
  // then judged one by one by the readers.
  for (const Linha& l : linhas) maior = std::max(maior, l.texto.size());
  Retorno r;
  if (maior >= 400) {
    r.layout = "CNAB400";
  } else if (maior >= 240) {
    r.layout = "CNAB240";
  } else {
    throw RetornoInvalidoError("Linhas de " + std::to_string(maior) +
                               " caracteres não correspondem a CNAB 240 nem 400. Confira se o "
                               "arquivo é mesmo o retorno do banco.");
  }
  // O header diz de que banco é o arquivo e se é retorno ("2") ou a nossa remessa ("1").
  const std::string_view h = linhas.front().texto;
  if (r.layout == "CNAB400") {
    // The bank code, in columns 77-79, has to be read before ler_400, which picks positions and
    // occurrence tables by it. Without a recognisable header the reading goes on with the general
    // ones.
    if (h[0] == '0' && h.size() >= 79) {
      r.banco_codigo = texto::apenas_digitos(h.substr(76, 3));
      // Only records whether the header says it is a return; a file that does not is still read,
      // and the caller decides what to do with it.
      r.eh_retorno = h.size() >= 9 && h[1] == '2' && h.substr(2, 7) == "RETORNO";
    }
    ler_400(linhas, agora, r);
  } else {
    if (h.size() >= 240 && h[7] == '0') {
      // In the 240 the bank code opens the line, in columns 1-3, and the return mark is in column
      // 143.
      r.banco_codigo = texto::apenas_digitos(h.substr(0, 3));
      r.eh_retorno = h[142] == '2';
    }
    ler_240(linhas, agora, r);
  }
  // An incomplete code matched no bank during the reading, so clearing it now changes nothing
  // already read. The caller gets three digits or an empty string.
  if (r.banco_codigo.size() != 3) r.banco_codigo.clear();
  // A file with only a header and trailer is refused, but one where every title failed is
  // returned, so that the problems reach the user.
  if (r.ocorrencias.empty() && r.problemas.empty()) {
    throw RetornoInvalidoError("Arquivo lido como " + r.layout +
                               ", mas nenhum registro de título foi encontrado.");
  }
  for (const Ocorrencia& o : r.ocorrencias) {
    if (!o.liquidacao) continue;
    ++r.liquidacoes;
    // Adds what was paid, not the face value, and only for settlements; write-offs, fees and
    // rejections stay out of the total.
    r.total_liquidado += o.valor_pago;
  }
  return r;
}

}  // namespace quelta::cobranca
