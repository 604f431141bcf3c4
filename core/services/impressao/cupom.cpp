/*
 * Turns JSON records into tagged text for a thermal printer. Each public layout creates a local
 * Papel with the column count, adds lines in print order and returns them joined, so nothing is
 * kept between calls. Record values are read through campo for text and decimal for amounts, which
 * give blank or zero for a missing key, so an incomplete record still prints. Sale and order share
 * the blocks for company, identification, items and totals. Text is fitted to the width before
 * tags are put around it, because tags take characters but no columns.
 */
#include "core/services/impressao/cupom.hpp"

#include <ctime>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/comum/decimal.hpp"
#include "core/comum/texto.hpp"

namespace quelta::impressao {

namespace {

using texto::comprimento;
using texto::cortar;

// Widths are computed by subtraction and can go below zero on narrow paper: 5 columns less a
// 9-character label gives -4. Cast directly, that would become a huge size_t and nothing would be
// cut.
size_t largura(int w) { return w > 0 ? static_cast<size_t>(w) : 0; }

// Texto de uma chave do mapa: texto como está, número pela escrita JSON, ausente ou null vazio.
std::string campo(const Json& m, std::string_view chave) {
  if (!m.is_object()) return {};
  auto it = m.find(chave);
  if (it == m.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Text made only of spaces counts as not filled, so no label is printed with nothing after it.
bool preenchido(const Json& m, std::string_view chave) { return !texto::aparar(campo(m, chave)).empty(); }

// Integers are tested before numbers in general, because is_number is also true for them and the
// route through double would lose digits above 2^53. Null, booleans, lists and maps give nullopt,
// and the caller picks the fallback.
std::optional<Decimal> decimal_de(const Json& v) {
  if (v.is_string()) return Decimal::tentar_texto(texto::aparar(v.get<std::string>()));
  if (v.is_number_integer()) return Decimal::de_inteiro(v.get<int64_t>());
  if (v.is_number()) return Decimal::de_double(v.get<double>());
  return std::nullopt;
}

Decimal decimal(const Json& m, std::string_view chave) {
  if (!m.is_object() || !m.contains(chave)) return Decimal();
  return decimal_de(m.at(chave)).value_or(Decimal());
}

std::string dinheiro_de(const Json& m, std::string_view chave) { return dinheiro_br(decimal(m, chave)); }

// "AAAA-MM-DD[ T]HH:MM..." -> "DD/MM/AAAA HH:MM"; sem hora, só a data. Texto que não é data
// sai como veio: melhor imprimir o que o registro tem do que nada.
std::string data_br(std::string_view t, bool com_hora) {
  auto digitos = [&](size_t i, size_t n) {
    if (t.size() < i + n) return false;
    for (size_t k = i; k < i + n; ++k)
      if (t[k] < '0' || t[k] > '9') return false;
    return true;
  };
  if (!digitos(0, 4) || t[4] != '-' || !digitos(5, 2) || t[7] != '-' || !digitos(8, 2)) return std::string(t);
  std::string r = std::string(t.substr(8, 2)) + "/" + std::string(t.substr(5, 2)) + "/" + std::string(t.substr(0, 4));
  // The size test comes first, so positions 10 and 13 exist when they are read.
  // "2024-03-09T14:30:55" gives "09/03/2024 14:30", without the seconds; a malformed time leaves
  // the date alone.
  if (com_hora && t.size() >= 16 && (t[10] == ' ' || t[10] == 'T') && digitos(11, 2) && t[13] == ':' && digitos(14, 2))
    r += " " + std::string(t.substr(11, 5));
  return r;
}

std::string agora_local() { return data_br(hora_local(std::time(nullptr)), true); }

std::string instante_de(const Json& m, std::string_view chave) {
  std::string d = texto::aparar(campo(m, chave));
  return d.empty() ? agora_local() : data_br(d, true);
}

class Papel {
 public:
  explicit Papel(int colunas) : w_(colunas) {}
  int w() const { return w_; }
  // Adds the line exactly as given. Callers that use it directly must fit the visible text to the
  // width themselves, before adding tags.
  void linha(std::string l) { linhas_.push_back(std::move(l)); }
  // Toda linha de texto livre é cortada à largura: uma linha maior que o papel quebraria e
  // desalinharia tudo o que vem depois.
  void texto(std::string_view t) { linha(cortar(t, largura(w_))); }
  void centro(std::string_view t) { linha(std::string(CENTRO) + cortar(t, largura(w_)) + std::string(CENTRO)); }
  void centro_negrito(std::string_view t) {
    linha(std::string(CENTRO) + "<n>" + cortar(t, largura(w_)) + "</n>" + std::string(CENTRO));
  }
  void tracejado() { linha(std::string(LINHA_SIMPLES)); }
  void duas(std::string_view e, std::string_view d) { linha(duas_colunas(w_, e, d)); }
  // Puts QUEBRA between lines only, so the text does not end with a line break.
  std::string juntar() const {
    std::string r;
    for (size_t i = 0; i < linhas_.size(); ++i) {
      if (i) r += QUEBRA;
      r += linhas_[i];
    }
    return r;
  }

 private:
  int w_;
  std::vector<std::string> linhas_;
};

// Accepts the column count as a number or as text. A missing or unreadable value, zero, a negative
// or anything from 1000 up falls back to COLUNAS_PADRAO.
int colunas_de(const Json& configuracao) {
  std::optional<Decimal> c;
  if (configuracao.is_object() && configuracao.contains("colunas")) c = decimal_de(configuracao.at("colunas"));
  int64_t n = c ? c->para_inteiro() : 0;
  return n > 0 && n < 1000 ? static_cast<int>(n) : COLUNAS_PADRAO;
}

void bloco_empresa(Papel& p, const Json& empresa) {
  p.centro_negrito(campo(empresa, "nome"));
  for (const char* k : {"documento", "endereco", "telefone"})
    if (preenchido(empresa, k)) p.centro(texto::aparar(campo(empresa, k)));
}

void identificacao(Papel& p, const Json& doc, const char* rotulo_pessoa) {
  if (preenchido(doc, "operador")) p.texto(std::string(rotulo_pessoa) + campo(doc, "operador"));
  // The 9 is the length of "Cliente: ", so on 48 columns the name gets 39.
  if (preenchido(doc, "cliente"))
    p.linha("Cliente: " + cortar(campo(doc, "cliente"), largura(p.w() - 9)));
  if (preenchido(doc, "cpf_cnpj")) p.texto("CPF/CNPJ: " + campo(doc, "cpf_cnpj"));
}

void cabecalho_itens(Papel& p) { p.linha("<c>" + duas_colunas(p.w(), "     QTD x UNITARIO", "TOTAL") + "</c>"); }

// Itens, subtotal com descontos e o total expandido (metade das colunas: cada letra ocupa duas).
void itens_e_totais(Papel& p, const Json& doc) {
  int n = 0;
  // Anything other than a list counts as no items, and the totals are still printed.
  const Json& itens = doc.is_object() && doc.contains("itens") && doc["itens"].is_array() ? doc["itens"] : Json::array();
  for (const Json& item : itens) {
    char num[16];
    std::snprintf(num, sizeof num, "%03d", ++n);
    // The number and its space take 4 columns and 5 are reserved, so on 48 columns the description
    // gets 43. The spare column lets item 1000, with four digits, still fit.
    p.linha(std::string(num) + " " + cortar(campo(item, "descricao"), largura(p.w() - 5)));
    p.duas("    " + quantidade(item.value("quantidade", Json())) + " x " + dinheiro_de(item, "preco_unitario"),
           dinheiro_de(item, "total"));
    if (!decimal(item, "desconto").zero()) p.duas("    desconto", "-" + dinheiro_de(item, "desconto"));
  }
  p.tracejado();
  if (!decimal(doc, "desconto").zero()) {
    p.duas("Subtotal", dinheiro_de(doc, "sub_total"));
    p.duas("Descontos", "-" + dinheiro_de(doc, "desconto"));
  }
  // Laid out on half the columns because expanded letters take two each. On 48 columns, "TOTAL",
  // 14 spaces and "30,00" make 24 letters, which fill the line.
  p.linha("<e>" + duas_colunas(p.w() / 2, "TOTAL", dinheiro_de(doc, "total")) + "</e>");
}

}  // namespace

// The right side has priority: when it alone fills the width, the left is dropped and the right is
// cut to w. With w 20 and "30,00" on the right, 15 columns remain; a left text longer than 14 is
// cut to 13 plus "…", then padded with one space.
std::string duas_colunas(int w, std::string_view esquerda, std::string_view direita) {
  // Signed arithmetic on purpose: a right side longer than w gives a negative number, which the
  // next test catches, instead of wrapping around.
  const int espaco = w - static_cast<int>(comprimento(direita));
  if (espaco < 1) return cortar(direita, largura(w));
  std::string e(esquerda);
  if (static_cast<int>(comprimento(e)) > espaco - 1) e = cortar(e, largura(espaco - 2)) + "…";
  e.append(largura(espaco - static_cast<int>(comprimento(e))), ' ');
  return e + std::string(direita);
}

std::string hora_local(int64_t segundos_utc) {
  const std::time_t t = static_cast<std::time_t>(segundos_utc);
  std::tm tm{};
  // localtime_r fills the local tm rather than a buffer shared by the process, so simultaneous
  // calls do not overwrite each other.
  localtime_r(&t, &tm);
  char b[24];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
  return b;
}

std::string dinheiro(const Json& valor) { return dinheiro_br(decimal_de(valor).value_or(Decimal())); }

std::string quantidade(const Json& valor) {
  Decimal q = decimal_de(valor).value_or(Decimal());
  // Tests the value before rounding to three places: 3 prints as "3", but 2.9996 is not whole and
  // prints as "3,000".
  if (q.quantizar(0, Arredondamento::DOWN) == q) return q.quantizar(0).texto();
  std::string t = q.quantizar(3, Arredondamento::HALF_EVEN).texto();
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

std::string montar_cupom(const Json& venda, const Json& empresa, const Json& configuracao) {
  Papel p(colunas_de(configuracao));
  bloco_empresa(p, empresa);
  // Split at line breaks so that each line is cut and centred by itself.
  for (const std::string& l : texto::partes_preenchidas(campo(configuracao, "cabecalho"), '\n')) p.centro(l);
  p.tracejado();
  const std::string tipo = campo(venda, "tipo");
  // Any other tipo, blank included, is printed as an ordinary sale.
  p.centro_negrito(tipo == "Devolucao" ? "COMPROVANTE DE DEVOLUCAO"
                   : tipo == "Troca"   ? "COMPROVANTE DE TROCA"
                                       : "CUPOM NAO FISCAL");
  const char* rotulo = tipo == "Devolucao" ? "Devolucao" : tipo == "Troca" ? "Troca" : "Venda";
  p.duas(std::string(rotulo) + " " + campo(venda, "numero"), instante_de(venda, "data"));
  identificacao(p, venda, "Operador: ");
  p.tracejado();
  p.linha("<c>ITEM DESCRICAO</c>");
  cabecalho_itens(p);
  p.tracejado();
  itens_e_totais(p, venda);

  // value() throws on something that is not a map, hence the check before it. A null or non-list
  // entry is rejected by the next test, and the single forma_pagamento is used instead.
  const Json pagamentos = venda.is_object() ? venda.value("pagamentos", Json::array()) : Json::array();
  if (pagamentos.is_array() && !pagamentos.empty()) {
    p.linha("");
    for (const Json& pg : pagamentos) p.duas(campo(pg, "forma"), dinheiro_de(pg, "valor"));
    // Change is printed only together with a payments list, and only when positive.
    if (decimal(venda, "troco").sinal() > 0) p.duas("TROCO", dinheiro_de(venda, "troco"));
  } else if (preenchido(venda, "forma_pagamento")) {
    p.duas("Pagamento", campo(venda, "forma_pagamento"));
  }
  const Json promocoes = venda.is_object() ? venda.value("promocoes", Json::array()) : Json::array();
  if (promocoes.is_array() && !promocoes.empty()) {
    p.tracejado();
    for (const Json& pr : promocoes)
      p.linha("* " + cortar(pr.is_string() ? pr.get<std::string>() : pr.dump(), largura(p.w() - 2)));
  }
  // The decimal only decides whether to print; the points appear as the record wrote them.
  if (decimal(venda, "pontos").sinal() > 0) p.duas("Pontos nesta compra", campo(venda, "pontos"));
  p.tracejado();
  for (const std::string& l : texto::partes_preenchidas(campo(configuracao, "rodape"), '\n')) p.centro(l);
  p.centro("Obrigado pela preferencia!");
  // Goes through linha without cutting, since a shortened key would put different content in the
  // QR code.
  if (preenchido(venda, "chave_nfce"))
    p.linha(std::string(CENTRO) + "<qrcode>" + texto::aparar(campo(venda, "chave_nfce")) + "</qrcode>" +
            std::string(CENTRO));
  return p.juntar();
}

std::string montar_pedido(const Json& pedido, const Json& empresa, const Json& configuracao) {
  Papel p(colunas_de(configuracao));
  bloco_empresa(p, empresa);
  p.tracejado();
  p.centro_negrito("PEDIDO DE VENDA (DAV)");
  p.centro("Documento sem valor fiscal");
  p.tracejado();
  p.duas("Pedido Nº " + campo(pedido, "numero"), instante_de(pedido, "data"));
  identificacao(p, pedido, "Vendedor: ");
  p.tracejado();
  cabecalho_itens(p);
  p.tracejado();
  itens_e_totais(p, pedido);
  p.tracejado();
  // Unlike the order date, a missing validity does not fall back to the current time: the line is
  // left out.
  if (preenchido(pedido, "data_validade"))
    p.texto("Validade do pedido: " + data_br(texto::aparar(campo(pedido, "data_validade")), false));
  p.texto("Sujeito a confirmacao de estoque e preco");
  p.tracejado();
  p.linha("");
  p.centro("Assinatura: " + std::string(22, '_'));
  return p.juntar();
}

std::string montar_teste(int colunas, std::string_view modelo, std::string_view porta) {
  Papel p(colunas > 0 ? colunas : COLUNAS_PADRAO);
  const size_t w = largura(p.w());
  p.centro_negrito("TESTE DE IMPRESSAO");
  p.centro("Quelta PDV");
  p.tracejado();
  p.texto("Modelo configurado: " + std::string(modelo));
  p.texto("Porta: " + (porta.empty() ? std::string("(nao informada)") : std::string(porta)));
  p.texto("Colunas: " + std::to_string(p.w()));
  p.tracejado();
  std::string regua;
  while (regua.size() < 100) regua += "1234567890";
  // The 100-digit ruler is cut to the width, and being plain ASCII it can be cut by bytes. In
  // condensed type it takes less paper than the normal count below.
  p.linha("<c>" + regua.substr(0, std::min<size_t>(100, w)) + "</c>");
  std::string contagem;
  // The digits run 1 to 9 and then 0, so on 48 columns the line ends in 8. If it wraps on paper,
  // the configured width is too large.
  for (size_t i = 1; i <= w; ++i) contagem += static_cast<char>('0' + i % 10);
  p.linha(contagem);
  p.tracejado();
  p.linha("<n>Negrito</n>  <e>Expandido</e>  <c>Condensado</c>");
  p.centro("Se a regua acima coube em uma linha,");
  p.centro("a largura esta correta.");
  return p.juntar();
}

}  // namespace quelta::impressao
