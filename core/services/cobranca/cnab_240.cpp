// CNAB 240 de cobrança: header de arquivo, header de lote, P/Q/R por linha, trailers.
// As posições são as do padrão FEBRABAN; onde o layout publicado do banco lê um campo em outro
// lugar (Caixa no SIGCB, Banco do Brasil no convênio), o campo vai para onde o banco o lê.
#include <string>

#include "core/comum/texto.hpp"
#include "core/services/cobranca/cnab_remessa.hpp"

namespace quelta::cobranca {
namespace {

using detail::tem;

constexpr int T = 240;

bool vazio(std::string_view s) { return texto::aparar(s).empty(); }
std::string dv(std::string_view s) { return vazio(s) ? " " : std::string(texto::aparar(s)); }

// Código do beneficiário da Caixa (6 dígitos); sem ele, a conta, como no código de barras.
std::string beneficiario_caixa(const CedenteRemessa& c) {
  return vazio(c.codigo_cedente) ? c.conta : c.codigo_cedente;
}

// Carteira e variação do Banco do Brasil a partir do texto da conta ("17", "17-019", "17019").
std::pair<std::string, std::string> carteira_variacao_bb(const CedenteRemessa& c) {
  const std::string d = texto::apenas_digitos(c.carteira);
  if (!vazio(c.variacao_carteira)) return {d.substr(0, 2), c.variacao_carteira};
  return {d.substr(0, 2), d.size() > 2 ? d.substr(2) : ""};
}

std::string convenio_ou_codigo(const CedenteRemessa& c) {
  return vazio(c.convenio) ? c.codigo_cedente : c.convenio;
}

// Identificação do emissor no banco: posições 33-72 do header de arquivo e 34-73 do de lote, que
// só diferem no começo do bloco da Caixa.
void emissor(Registro& r, const CedenteRemessa& c, std::string_view banco, bool lote) {
  if (banco == "104") {
    const std::string b = beneficiario_caixa(c);
    if (lote) {
      r.num(6, b).zeros(14);
    } else {
      r.zeros(20);
    }
    r.num(5, c.agencia).alfa(1, dv(c.agencia_dv)).num(6, b).zeros(7).zeros(1);
    return;
  }
  if (banco == "001") {
    const auto [cart, var] = carteira_variacao_bb(c);
    r.num(9, c.convenio).alfa(4, "0014").num(2, cart).num(3, var).brancos(2);
  } else {
    r.alfa(20, convenio_ou_codigo(c));
  }
  r.num(5, c.agencia).alfa(1, dv(c.agencia_dv)).num(12, c.conta).alfa(1, dv(c.conta_dv))
      .brancos(1);
}

// Posições 18-57 do segmento P: conta do emissor e nosso número.
void conta_e_nosso_numero(Registro& r, const CedenteRemessa& c, const TituloRemessa& t,
                          std::string_view banco) {
  if (banco == "104") {
    // SIGCB: beneficiário em 24-29 e, em 41-57, modalidade (2) + nosso número (15), os 17
    // dígitos do nosso número da Caixa.
    r.num(5, c.agencia).alfa(1, dv(c.agencia_dv)).num(6, beneficiario_caixa(c)).zeros(8)
        .zeros(3).num(17, t.nosso_numero);
    return;
  }
  r.num(5, c.agencia).alfa(1, dv(c.agencia_dv)).num(12, c.conta).alfa(1, dv(c.conta_dv))
      .brancos(1).alfa(20, texto::aparar(t.nosso_numero));
}

void inicio_detalhe(Registro& r, std::string_view banco, int sequencia, char segmento,
                    std::string_view movimento) {
  r.num(3, banco).alfa(4, "0001").alfa(1, "3").num(5, sequencia).alfa(1, std::string(1, segmento))
      .brancos(1).alfa(2, movimento);
}

std::string cep8(std::string_view cep) {
  std::string d = texto::apenas_digitos(cep);
  if (d.size() < 8) d.insert(0, 8 - d.size(), '0');
  return d;
}

}  // namespace

std::string gerar_240(const CedenteRemessa& c, const std::vector<TituloRemessa>& titulos,
                      const MomentoLocal& m) {
  const std::string banco = detail::codigo_banco(c.banco_codigo);
  const std::string tipo = detail::tipo_inscricao(c.documento);
  std::string saida;
  saida.reserve((titulos.size() * 3 + 4) * (T + 2));

  char hora[8];
  std::snprintf(hora, sizeof hora, "%02d%02d%02d", m.hora, m.minuto, m.segundo);

  Registro ha(T);
  ha.num(3, banco).alfa(4, "0000").alfa(1, "0").brancos(9).alfa(1, tipo).num(14, c.documento);
  emissor(ha, c, banco, false);
  ha.alfa(30, c.nome).alfa(30, c.banco_nome).brancos(10).alfa(1, "1").data(8, m.data)
      .alfa(6, hora).num(6, c.numero_remessa).alfa(3, "103").zeros(5).brancos(69);
  ha.fechar_em(saida);

  Registro hl(T);
  hl.num(3, banco).alfa(4, "0001").alfa(1, "1").alfa(1, "R").alfa(2, "01").brancos(2)
      .alfa(3, "030").brancos(1).alfa(1, tipo).num(15, c.documento);
  emissor(hl, c, banco, true);
  hl.alfa(30, c.nome).alfa(40, c.mensagens.size() > 0 ? c.mensagens[0] : "")
      .alfa(40, c.mensagens.size() > 1 ? c.mensagens[1] : "").num(8, c.numero_remessa)
      .data(8, m.data).zeros(8).brancos(33);
  hl.fechar_em(saida);

  const std::string carteira = vazio(c.carteira) ? "1" : texto::aparar(c.carteira).substr(0, 1);
  int seq = 0;
  Decimal soma;
  for (const TituloRemessa& t : titulos) {
    const std::string mov = codigo_movimento(t.movimento, "Cnab240");
    const bool juros = tem(t.juros_mensal);
    const bool desconto = tem(t.desconto);
    const std::optional<Data> sem_data;

    Registro p(T);
    inicio_detalhe(p, banco, ++seq, 'P', mov);
    conta_e_nosso_numero(p, c, t, banco);
    p.alfa(1, carteira).alfa(1, "1").alfa(1, "1").alfa(1, "2").alfa(1, "2")
        .alfa(15, t.numero_documento).data(8, t.vencimento).valor(15, t.valor, 2).zeros(5)
        .brancos(1).alfa(2, t.especie).alfa(1, vazio(t.aceite) ? "N" : t.aceite)
        .data(8, t.emissao).alfa(1, juros ? "2" : "3").data(8, juros ? t.vencimento : sem_data)
        .valor(15, juros ? *t.juros_mensal : Decimal(), 2).alfa(1, desconto ? "1" : "0")
        .data(8, desconto ? t.vencimento : sem_data)
        .valor(15, desconto ? *t.desconto : Decimal(), 2).zeros(15).zeros(15)
        .alfa(25, t.numero_documento).alfa(1, t.dias_protesto > 0 ? "1" : "3")
        .num(2, int64_t(t.dias_protesto > 0 ? t.dias_protesto : 0)).alfa(1, "1").brancos(1)
        .alfa(2, "00").alfa(2, "09").zeros(10).brancos(1);
    p.fechar_em(saida);

    const std::string cep = cep8(t.sacado_cep);
    Registro q(T);
    inicio_detalhe(q, banco, ++seq, 'Q', mov);
    q.alfa(1, detail::tipo_inscricao(t.sacado_documento)).num(15, t.sacado_documento)
        .alfa(40, t.sacado_nome).alfa(40, t.sacado_endereco).alfa(15, t.sacado_bairro)
        .alfa(5, cep.substr(0, 5)).alfa(3, cep.substr(5, 3)).alfa(15, t.sacado_cidade)
        .alfa(2, t.sacado_uf).zeros(1).zeros(15).brancos(40).zeros(3).brancos(20).brancos(8);
    q.fechar_em(saida);

    if (tem(t.multa_percentual)) {
      Registro r(T);
      inicio_detalhe(r, banco, ++seq, 'R', mov);
      r.zeros(48).alfa(1, "2").data(8, t.vencimento).valor(15, *t.multa_percentual, 2)
          .brancos(110).zeros(8).zeros(3).zeros(5).brancos(1).zeros(12).brancos(2).zeros(1)
          .brancos(9);
      r.fechar_em(saida);
    }
    soma += t.valor;
  }

  Registro tl(T);
  tl.num(3, banco).alfa(4, "0001").alfa(1, "5").brancos(9).num(6, int64_t(seq + 2))
      .num(6, int64_t(titulos.size())).valor(17, soma, 2).zeros(69).brancos(125);
  tl.fechar_em(saida);

  Registro ta(T);
  ta.num(3, banco).alfa(4, "9999").alfa(1, "9").brancos(9).alfa(6, "000001")
      .num(6, int64_t(seq + 4)).zeros(6).brancos(205);
  ta.fechar_em(saida);
  return saida;
}

}  // namespace quelta::cobranca
