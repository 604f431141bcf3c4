// O que é comum aos dois layouts: códigos de movimento, multa, juros ao dia, nome do arquivo,
// a conferência antes de gerar e a releitura mecânica do arquivo gerado.
#include "core/services/cobranca/cnab_remessa.hpp"

#include <time.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/comum/texto.hpp"

namespace quelta::cobranca {

// Common ground of both remittance layouts: checks issuer and titles, picks the writer, and
// rereads finished bytes. gerar runs conferir first, turns its errors into one RemessaError, and
// only then hands over to gerar_240 or gerar_400. It drops the warnings, so a caller who wants to
// show them calls conferir itself. validar_arquivo is a separate step on the bytes: it splits
// lines, picks the rules by the longest one and gathers problems instead of throwing. The
// functions share only constant tables.
const std::array<Movimento, 5> MOVIMENTOS = {{
    {"Entrada", "01", "01"},
    {"Baixa", "02", "02"},
    {"AlterarVencimento", "06", "06"},
    {"Protestar", "09", "09"},
    {"SustarProtesto", "10", "18"},
}};

namespace {

// Bancos que exigem convênio de certos tamanhos.
struct ConvenioExigido {
  std::string_view banco;
  // Fill all three slots: one left out becomes 0, which equals the digit count of an empty
  // agreement and would let it pass.
  std::array<int, 3> tamanhos;
};
constexpr std::array<ConvenioExigido, 1> CONVENIO_EXIGIDO = {{{"001", {6, 7, 8}}}};

// Lista sem repetição (fica a primeira) e com no máximo 12 itens.
void juntar(std::vector<std::string>& lista, std::string item) {
  if (lista.size() < 12 && std::find(lista.begin(), lista.end(), item) == lista.end()) {
    lista.push_back(std::move(item));
  }
}

// Checks length only, after dropping punctuation: 11 digits or 14. Check digits are not computed.
bool documento_valido(std::string_view doc) {
  const size_t n = texto::apenas_digitos(doc).size();
  return n == 11 || n == 14;
}

bool vazio(std::string_view s) { return texto::aparar(s).empty(); }

}  // namespace

// localtime_r fills a local struct, so threads share no buffer. tm_year counts from 1900 and
// tm_mon from 0, hence the two additions.
MomentoLocal MomentoLocal::agora() {
  const time_t t = time(nullptr);
  struct tm l {};
  localtime_r(&t, &l);
  return {Data(l.tm_year + 1900, l.tm_mon + 1, l.tm_mday), l.tm_hour, l.tm_min, l.tm_sec};
}

namespace detail {

std::string tipo_inscricao(std::string_view documento) {
  return texto::apenas_digitos(documento).size() > 11 ? "2" : "1";
}

// Bank comparisons go through here so that "1" matches "001". Empty input gives "000", and more
// than three digits stay whole, matching no known bank.
std::string codigo_banco(std::string_view codigo) {
  std::string d = texto::apenas_digitos(codigo);
  if (d.size() < 3) d.insert(0, 3 - d.size(), '0');
  return d;
}

}  // namespace detail

// Keep in step with the detail writers: detalhe_itau writes no fine, while detalhe_bradesco does.
bool carrega_multa(std::string_view banco_codigo, std::string_view layout) {
  return !(detail::codigo_banco(banco_codigo) == "341" && layout_400(layout));
}

// The name must match exactly, case included. The layout matters for SustarProtesto, "10" in 240
// but "18" in 400. The names in the error text are typed by hand, so a new entry in MOVIMENTOS
// must be added there too.
std::string codigo_movimento(std::string_view movimento, std::string_view layout) {
  for (const Movimento& m : MOVIMENTOS) {
    if (m.nome == movimento) return std::string(layout_400(layout) ? m.cnab400 : m.cnab240);
  }
  throw RemessaError("Movimento desconhecido: " + std::string(movimento) +
                     ". Conhecidos: Entrada, Baixa, AlterarVencimento, Protestar, SustarProtesto.");
}

// Works in integers because division by 30 may never terminate; this way there is a single
// rounding, at the end. A missing, zero or negative rate gives zero.
Decimal juros_por_dia(const TituloRemessa& t) {
  if (!t.juros_mensal || t.juros_mensal->sinal() <= 0) return Decimal();
  // valor × (taxa ÷ 100) ÷ 30 em centavos = (valor × taxa) ÷ 30, contado em centavos. O produto é
  // exato (coeficiente C, escala s); os centavos são C ÷ (30 × 10^s), com empate para o par.
  const Decimal produto = t.valor * *t.juros_mensal;
  // Keeping only the digits yields the coefficient without point or sign; the sign comes back in
  // the return.
  const std::string digitos = texto::apenas_digitos(produto.texto());
  __int128 c = 0;
  for (char ch : digitos) c = c * 10 + (ch - '0');
  // For 1000.00 at 2.00% the product 2000.0000 has C = 20000000 and scale 4, so the divisor is
  // 300000: quotient 66, remainder 200000, rounded up to 67 cents.
  __int128 divisor = DIAS_DO_MES_COMERCIAL;
  for (int i = 0; i < produto.escala(); ++i) divisor *= 10;
  __int128 q = c / divisor;
  const __int128 r = c % divisor;
  // On an exact tie only an odd quotient goes up: 1.5 cents becomes 2, but 0.5 stays 0.
  if (2 * r > divisor || (2 * r == divisor && q % 2 == 1)) ++q;
  return Decimal::de_coeficiente(produto.sinal() < 0 ? -q : q, 2);
}

// On 5 March, remittance 7 gives CB050307.REM and 123 gives CB0503123.REM. Pass the same moment
// here and to gerar; otherwise each reads the clock, and around midnight the name and the header
// date could differ.
std::string nome_do_arquivo(const CedenteRemessa& c, const std::optional<MomentoLocal>& momento) {
  const MomentoLocal m = momento ? *momento : MomentoLocal::agora();
  char b[32];
  std::snprintf(b, sizeof b, "CB%02d%02d%02lld.REM", m.data.dia(), m.data.mes(),
                static_cast<long long>(c.numero_remessa));
  return b;
}

// Gathers findings instead of stopping at the first. Issuer checks come before the titles, so they
// get their place in the 12-item lists even when many titles have problems.
Conferencia conferir(const CedenteRemessa& c, const std::vector<TituloRemessa>& titulos,
                     std::string_view layout) {
  Conferencia f;
  const std::string banco = detail::codigo_banco(c.banco_codigo);
  if (!documento_valido(c.documento)) {
    juntar(f.erros,
           "CPF/CNPJ do cedente ausente ou inválido — preencha em Cadastros ▸ Contas de Cobrança.");
  }
  if (vazio(c.agencia)) juntar(f.erros, "Agência do cedente não informada.");
  if (vazio(c.conta)) juntar(f.erros, "Conta do cedente não informada.");
  if (vazio(c.carteira)) {
    juntar(f.erros, "Carteira não informada — o banco a define no contrato de cobrança.");
  }
  if (vazio(c.nome)) juntar(f.erros, "Nome do cedente não informado.");
  for (const ConvenioExigido& e : CONVENIO_EXIGIDO) {
    if (e.banco != banco) continue;
    // An empty agreement counts as 0 digits and is refused. Banks outside the table have no length
    // rule here.
    const int n = int(texto::apenas_digitos(c.convenio).size());
    if (std::find(e.tamanhos.begin(), e.tamanhos.end(), n) == e.tamanhos.end()) {
      std::string lista;
      for (int t : e.tamanhos) lista += (lista.empty() ? "" : ", ") + std::to_string(t);
      juntar(f.erros, "Convênio de cobrança ausente ou com tamanho inválido (o banco " + banco +
                          " usa " + lista + " dígitos).");
    }
  }
  if ((banco == "104" || banco == "756") && vazio(c.codigo_cedente)) {
    juntar(f.avisos,
           "Código do beneficiário não informado; será usado o número da conta, que nem sempre "
           "é o mesmo. Confirme com o banco.");
  }
  // Same condition under which codigo_empresa_bradesco falls back to branch and account; change
  // both together.
  if (banco == "237" && layout_400(layout) && vazio(c.codigo_cedente) && vazio(c.convenio)) {
    juntar(f.avisos,
           "Código da empresa no Bradesco não informado; será usada a identificação de agência e "
           "conta. Confirme com o banco.");
  }
  if (!layout_400(layout)) {
    // O lote único do 240 numera os detalhes em 5 dígitos: P, Q e, com multa, R por título.
    size_t detalhes = 0;
    for (const TituloRemessa& t : titulos) {
      // With a fine on each, 33,333 titles make 99,999 details and fit; 33,334 make 100,002 and
      // are refused. Without fines the limit is 49,999 titles.
      detalhes += t.multa_percentual && t.multa_percentual->sinal() > 0 ? 3 : 2;
    }
    if (detalhes > MAXIMO_DETALHES_240) {
      juntar(f.erros, "A remessa teria " + std::to_string(detalhes) +
                          " registros de detalhe, e o lote do CNAB 240 comporta " +
                          std::to_string(MAXIMO_DETALHES_240) + ". Gere o arquivo em partes.");
    }
  }
  for (const TituloRemessa& t : titulos) {
    // The label falls back from document number to bank number to a fixed text. Two titles with
    // the same label and the same problem show up once, since juntar drops repeats.
    std::string rotulo = texto::aparar(t.numero_documento);
    if (rotulo.empty()) rotulo = texto::aparar(t.nosso_numero);
    if (rotulo.empty()) rotulo = "(sem número)";
    const std::string p = "Título " + rotulo + ": ";
    if (vazio(t.nosso_numero)) juntar(f.erros, p + "sem nosso número — emita o boleto antes.");
    if (t.valor.sinal() <= 0) juntar(f.erros, p + "valor zerado.");
    if (vazio(t.sacado_nome)) juntar(f.erros, p + "pagador sem nome.");
    if (!documento_valido(t.sacado_documento)) {
      juntar(f.erros, p + "CPF/CNPJ do pagador ausente ou inválido.");
    }
    if (vazio(t.sacado_endereco)) {
      // The postal code is looked at only when there is an address, so a title gets at most one of
      // these two warnings.
      juntar(f.avisos, p + "pagador sem endereço.");
    } else if (texto::apenas_digitos(t.sacado_cep).size() != 8) {
      juntar(f.avisos, p + "CEP do pagador ausente ou incompleto.");
    }
  }
  return f;
}

std::string gerar(std::string_view layout, const CedenteRemessa& cedente,
                  const std::vector<TituloRemessa>& titulos,
                  const std::optional<MomentoLocal>& momento) {
  if (titulos.empty()) throw RemessaError("Nenhum boleto pendente de remessa.");
  const Conferencia f = conferir(cedente, titulos, layout);
  if (!f.erros.empty()) {
    std::string msg = "A remessa não pode ser gerada:";
    for (const std::string& e : f.erros) msg += "\n· " + e;
    throw RemessaError(msg);
  }
  // Trimming and lowercasing accept " CNAB400 ". Names are matched whole here, while conferir only
  // looks for "400"; an unknown layout is therefore reported only after the data pass.
  const std::string l = texto::minusculas(texto::aparar(layout));
  const MomentoLocal m = momento ? *momento : MomentoLocal::agora();
  // A limpeza dos campos deixa só ASCII imprimível, que em Latin-1 são os mesmos bytes.
  if (l == "cnab240" || l == "240") return gerar_240(cedente, titulos, m);
  if (l == "cnab400" || l == "400") return gerar_400(cedente, titulos, m);
  throw RemessaError("Layout de remessa desconhecido: " + l + ".");
}

namespace {

// Empty pieces are dropped, so the CR LF that ends the last record adds no line. The validators
// rely on this when they read a line's first character.
std::vector<std::string> linhas_crlf(std::string_view conteudo) {
  std::vector<std::string> linhas;
  size_t i = 0;
  while (i <= conteudo.size()) {
    const size_t f = conteudo.find("\r\n", i);
    const std::string_view l =
        conteudo.substr(i, f == std::string_view::npos ? std::string_view::npos : f - i);
    if (!l.empty()) linhas.emplace_back(l);
    if (f == std::string_view::npos) break;
    i = f + 2;
  }
  return linhas;
}

// -1 para o que não é número: nenhum contador do arquivo vale isso.
int64_t numero(std::string_view s) { return texto::inteiro_de_digitos(s).value_or(-1); }

// Trecho de posições [de, ate] (a partir de 1) de uma linha.
std::string_view pos(std::string_view l, size_t de, size_t ate) {
  // substr throws when the start lies beyond the end; a short line gives an empty piece instead,
  // which matches no record type.
  if (l.size() < de) return {};
  return l.substr(de - 1, ate - de + 1);
}

// Assumes a single batch: details are numbered from 1 across the whole file and the first type 5
// line is taken as its trailer.
void validar_240(const std::vector<std::string>& linhas, std::vector<std::string>& p) {
  if (pos(linhas.front(), 8, 8) != "0") p.push_back("A primeira linha não é o header de arquivo (tipo 0).");
  if (pos(linhas.back(), 8, 8) != "9") p.push_back("A última linha não é o trailer de arquivo (tipo 9).");
  int64_t esperado = 1;
  bool buraco = false;
  int detalhes = 0, segmentos_p = 0, do_lote = 0;
  std::vector<char> segmentos;
  for (const std::string& l : linhas) {
    const std::string_view tipo = pos(l, 8, 8);
    // The batch total includes its own header and trailer: two titles with P and Q make 4 details
    // and a count of 6, in a file of 8 lines.
    if (tipo == "1" || tipo == "3" || tipo == "5") ++do_lote;
    if (tipo != "3") continue;
    ++detalhes;
    if (numero(pos(l, 9, 13)) != esperado++) buraco = true;
    // Short lines enter as a blank, so the list keeps one entry per detail and the positions
    // reported below stay right.
    segmentos.push_back(l.size() >= 14 ? l[13] : ' ');
    if (segmentos.back() == 'P') ++segmentos_p;
  }
  if (buraco) {
    p.push_back("A numeração dos registros de detalhe tem buraco ou repetição — o banco recusa "
                "o lote inteiro por causa disso.");
  }
  for (size_t i = 0; i < segmentos.size(); ++i) {
    if (segmentos[i] == 'P' && (i + 1 >= segmentos.size() || segmentos[i + 1] != 'Q')) {
      p.push_back("Segmento P na posição " + std::to_string(i + 1) + " sem o Q correspondente.");
    }
  }
  const auto trailer = std::find_if(linhas.begin(), linhas.end(),
                                    [](const std::string& l) { return pos(l, 8, 8) == "5"; });
  if (trailer == linhas.end()) {
    p.push_back("Sem trailer de lote (tipo 5).");
  } else {
    const int64_t n = numero(pos(*trailer, 18, 23)), t = numero(pos(*trailer, 24, 29));
    if (n != do_lote) {
      p.push_back("O trailer do lote declara " + std::to_string(n) + " registros, mas o lote tem " +
                  std::to_string(do_lote) + ".");
    }
    if (t != segmentos_p) {
      p.push_back("O trailer do lote declara " + std::to_string(t) + " títulos, mas há " +
                  std::to_string(segmentos_p) + " segmentos P.");
    }
  }
  // Without a type 9 record at the end, already reported above, these positions would not hold the
  // file total.
  if (pos(linhas.back(), 8, 8) == "9") {
    const int64_t n = numero(pos(linhas.back(), 24, 29));
    if (n != int64_t(linhas.size())) {
      p.push_back("O trailer de arquivo declara " + std::to_string(n) +
                  " registros, mas o arquivo tem " + std::to_string(linhas.size()) + " linhas.");
    }
  }
}

// Needs at least one line, which validar_arquivo ensures. Numbering covers header and trailer:
// with three titles the trailer carries 000005. It stops at the first mismatch, as one gap would
// shift every later line.
void validar_400(const std::vector<std::string>& linhas, std::vector<std::string>& p) {
  if (linhas.front()[0] != '0') p.push_back("A primeira linha não é o header (tipo 0).");
  if (linhas.back()[0] != '9') p.push_back("A última linha não é o trailer (tipo 9).");
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (numero(pos(linhas[i], 395, 400)) != int64_t(i + 1)) {
      p.push_back("A numeração sequencial das linhas tem buraco ou repetição.");
      break;
    }
  }
}

}  // namespace

Validacao validar_arquivo(std::string_view conteudo) {
  Validacao v;
  const std::vector<std::string> linhas = linhas_crlf(conteudo);
  v.registros = int(linhas.size());
  if (linhas.empty()) {
    v.problemas.push_back("Arquivo vazio.");
    return v;
  }
  std::set<size_t> tamanhos;
  for (const std::string& l : linhas) tamanhos.insert(l.size());
  if (tamanhos.size() > 1) {
    std::string lista;
    for (size_t t : tamanhos) lista += (lista.empty() ? "" : ", ") + std::to_string(t);
    v.problemas.push_back("Registros de tamanhos diferentes: [" + lista +
                          "]. Todo registro do arquivo tem que ter o mesmo comprimento.");
  }
  // The set is sorted, so its last item is the longest length. A file with one truncated record
  // still gets the checks of its layout.
  const size_t maior = *tamanhos.rbegin();
  if (maior == 240) {
    validar_240(linhas, v.problemas);
  } else if (maior == 400) {
    validar_400(linhas, v.problemas);
  } else {
    v.problemas.push_back("Registros de " + std::to_string(maior) +
                          " posições; esperado 240 ou 400.");
  }
  v.ok = v.problemas.empty();
  return v;
}

}  // namespace quelta::cobranca
