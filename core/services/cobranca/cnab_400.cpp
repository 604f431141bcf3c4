// CNAB 400 de cobrança, que cada banco define para si: Itaú (341) e Bradesco (237).
// Bradesco identifica a empresa num bloco de 17 posições, tem campo de multa e nosso número de
// 11 dígitos com DV; Itaú separa agência e conta, não tem multa e usa 8 dígitos. Onde o layout
// publicado do banco lê um campo em outro lugar, o campo vai para lá: o Bradesco lê no header o
// código da empresa (20) e a sequência do arquivo (111-117), e no detalhe não tem bairro nem
// cidade (acha pelo CEP; 315-326 e 335-394 são mensagens e sacador, que vão em branco).
#include <string>

#include "core/boleto/bancos.hpp"
#include "core/comum/texto.hpp"
#include "core/services/cobranca/cnab_remessa.hpp"

namespace quelta::cobranca {
namespace {

using detail::tem;

constexpr int T = 400;

bool vazio(std::string_view s) { return texto::aparar(s).empty(); }
std::string dv(std::string_view s) { return vazio(s) ? " " : std::string(texto::aparar(s)); }
std::string tipo400(std::string_view doc) { return "0" + detail::tipo_inscricao(doc); }
// Identificação da empresa no Bradesco: "0", carteira (3), agência (5), conta (7) e o primeiro
// dígito do DV da conta ("0" sem DV). Montada por um Registro para que o excesso seja erro.
std::string empresa_bradesco(const CedenteRemessa& c) {
  const std::string d = texto::apenas_digitos(c.conta_dv);
  Registro r(17);
  r.alfa(1, "0").num(3, c.carteira).num(5, c.agencia).num(7, c.conta)
      .alfa(1, d.empty() ? "0" : d.substr(0, 1));
  return r.fechar();
}

// Código da empresa no header do Bradesco (20 dígitos, dado pelo banco no contrato). Sem ele,
// a identificação agência/conta do detalhe, e a conferência avisa.
std::string codigo_empresa_bradesco(const CedenteRemessa& c, const std::string& empresa) {
  if (!vazio(c.codigo_cedente)) return c.codigo_cedente;
  if (!vazio(c.convenio)) return c.convenio;
  return empresa;
}


void detalhe_itau(const CedenteRemessa& c, const TituloRemessa& t, int seq, std::string& saida) {
  Registro r(T);
  r.alfa(1, "1").alfa(2, tipo400(c.documento)).num(14, c.documento).num(4, c.agencia).zeros(2)
      .num(5, c.conta).alfa(1, dv(c.conta_dv)).brancos(4).zeros(4).alfa(25, t.numero_documento)
      .num(8, t.nosso_numero).zeros(13).num(3, c.carteira).brancos(21).alfa(1, "I")
      .alfa(2, codigo_movimento(t.movimento, "Cnab400")).alfa(10, t.numero_documento)
      .data(6, t.vencimento).valor(13, t.valor, 2).num(3, detail::codigo_banco(c.banco_codigo))
      .zeros(5).alfa(2, t.especie).alfa(1, vazio(t.aceite) ? "N" : t.aceite).data(6, t.emissao)
      .alfa(2, t.dias_protesto > 0 ? "06" : "00").alfa(2, "00").valor(13, juros_por_dia(t), 2)
      .alfa(6, "000000").valor(13, tem(t.desconto) ? *t.desconto : Decimal(), 2).zeros(13)
      .zeros(13).alfa(2, tipo400(t.sacado_documento)).num(14, t.sacado_documento)
      .alfa(30, t.sacado_nome).brancos(10).alfa(40, t.sacado_endereco).alfa(12, t.sacado_bairro)
      .num(8, t.sacado_cep).alfa(15, t.sacado_cidade).alfa(2, t.sacado_uf).brancos(34)
      .alfa(6, "000000").num(2, int64_t(t.dias_protesto > 0 ? t.dias_protesto : 0)).brancos(1)
      .num(6, int64_t(seq));
  r.fechar_em(saida);
}

void detalhe_bradesco(const CedenteRemessa& c, const TituloRemessa& t, int seq,
                      const std::string& empresa, std::string& saida) {
  const bool multa = tem(t.multa_percentual);
  const boleto::Cedente ced{.banco = "Bradesco", .carteira = c.carteira};
  const std::string nn = texto::apenas_digitos(t.nosso_numero);
  const std::string dv_nn =
      nn.empty() ? " " : boleto::obter("Bradesco").dv_nosso_numero(ced, nn);
  Registro r(T);
  r.alfa(1, "1").zeros(19).alfa(17, empresa).alfa(25, t.numero_documento)
      .num(3, detail::codigo_banco(c.banco_codigo)).alfa(1, multa ? "2" : "0")
      .valor(4, multa ? *t.multa_percentual : Decimal(), 2).num(11, t.nosso_numero)
      .alfa(1, dv_nn).zeros(10).alfa(1, "2").alfa(1, "0").brancos(11).alfa(1, "0").brancos(2)
      .alfa(2, codigo_movimento(t.movimento, "Cnab400")).alfa(10, t.numero_documento)
      .data(6, t.vencimento).valor(13, t.valor, 2).zeros(8).alfa(2, t.especie).alfa(1, "N")
      .data(6, t.emissao).alfa(2, t.dias_protesto > 0 ? "06" : "00").alfa(2, "00")
      .valor(13, juros_por_dia(t), 2).alfa(6, "000000")
      .valor(13, tem(t.desconto) ? *t.desconto : Decimal(), 2).zeros(26)
      .alfa(2, tipo400(t.sacado_documento)).num(14, t.sacado_documento).alfa(40, t.sacado_nome)
      .alfa(40, t.sacado_endereco).brancos(12).num(8, t.sacado_cep).brancos(60)
      .num(6, int64_t(seq));
  r.fechar_em(saida);
}

}  // namespace

std::string gerar_400(const CedenteRemessa& c, const std::vector<TituloRemessa>& titulos,
                      const MomentoLocal& m) {
  const std::string banco = detail::codigo_banco(c.banco_codigo);
  if (banco != "341" && banco != "237") {
    throw RemessaError("Remessa CNAB 400 não implementada para o banco " + banco +
                       ". Use o layout CNAB 240 em Cadastros ▸ Contas de Cobrança.");
  }
  const bool itau = banco == "341";
  std::string saida;
  saida.reserve((titulos.size() + 2) * (T + 2));

  Registro h(T);
  h.alfa(1, "0").alfa(1, "1").alfa(7, "REMESSA").alfa(2, "01").alfa(15, "COBRANCA");
  std::string empresa;
  if (itau) {
    h.num(4, c.agencia).zeros(2).num(5, c.conta).alfa(1, dv(c.conta_dv)).brancos(8);
  } else {
    empresa = empresa_bradesco(c);
    h.num(20, codigo_empresa_bradesco(c, empresa));
  }
  h.alfa(30, c.nome).num(3, banco).alfa(15, c.banco_nome).data(6, m.data);
  if (itau) {
    h.brancos(294);
  } else {
    h.brancos(10).num(7, c.numero_remessa).brancos(277);
  }
  h.alfa(6, "000001");
  h.fechar_em(saida);

  int seq = 1;
  for (const TituloRemessa& t : titulos) {
    ++seq;
    if (itau) {
      detalhe_itau(c, t, seq, saida);
    } else {
      detalhe_bradesco(c, t, seq, empresa, saida);
    }
  }

  Registro tr(T);
  tr.alfa(1, "9").brancos(393).num(6, int64_t(seq + 1));
  tr.fechar_em(saida);
  return saida;
}

}  // namespace quelta::cobranca
