// Arquivo de remessa CNAB: registros simples (emissor e linhas) entram, bytes do arquivo saem.
// CNAB 240 (padrão FEBRABAN, com as posições próprias de cada banco onde o banco as define) para
// os cinco bancos; CNAB 400 para Itaú (341) e Bradesco (237). Sem banco de dados.
//
//   CedenteRemessa c{.banco_codigo = "341", .banco_nome = "Itaú", .nome = "Loja", ...};
//   std::string bytes = gerar("Cnab240", c, {titulo}, MomentoLocal::agora());
//   Conferencia f = conferir(c, {titulo});   // erros bloqueiam; avisos só informam
//
// Funções puras, de qualquer thread. Falhas são RemessaError com o texto para o operador.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/services/cobranca/cnab_registro.hpp"

namespace quelta::cobranca {

// O emissor como vai escrito no arquivo, espelhado da conta de cobrança.
struct CedenteRemessa {
  std::string banco_codigo{};
  std::string banco_nome{};
  std::string nome{};
  std::string documento{};
  std::string agencia{};
  std::string agencia_dv{};
  std::string conta{};
  std::string conta_dv{};
  std::string carteira{};
  std::string variacao_carteira{};  // Banco do Brasil (vazio: o que vier depois dos 2 da carteira)
  std::string convenio{};
  std::string codigo_cedente{};
  int64_t numero_remessa = 1;
  std::vector<std::string> mensagens{};
};

// Uma linha do arquivo: um boleto a registrar ou uma instrução de um boleto.
struct TituloRemessa {
  std::string nosso_numero{};
  std::string numero_documento{};
  std::optional<Data> vencimento{};
  Decimal valor{};
  std::optional<Data> emissao{};
  std::string sacado_nome{};
  std::string sacado_documento{};
  std::string sacado_endereco{};
  std::string sacado_bairro{};
  std::string sacado_cep{};
  std::string sacado_cidade{};
  std::string sacado_uf{};
  std::string especie = "02";
  std::string aceite = "N";
  std::optional<Decimal> juros_mensal{};      // % ao mês
  std::optional<Decimal> multa_percentual{};  // %
  std::optional<Decimal> desconto{};          // em dinheiro, até o vencimento
  int dias_protesto = 0;
  std::string movimento = "Entrada";
};

// Data e hora locais da geração (o banco lê a hora do relógio da loja).
struct MomentoLocal {
  Data data{};
  int hora = 0, minuto = 0, segundo = 0;
  static MomentoLocal agora();
};

struct Movimento {
  std::string_view nome;
  std::string_view cnab240;
  std::string_view cnab400;
};
extern const std::array<Movimento, 5> MOVIMENTOS;

// Registros de detalhe que o lote único do CNAB 240 numera (5 dígitos).
inline constexpr size_t MAXIMO_DETALHES_240 = 99'999;

// Dias do mês comercial, divisor dos juros ao dia.
inline constexpr int DIAS_DO_MES_COMERCIAL = 30;

struct Conferencia {
  std::vector<std::string> erros;
  std::vector<std::string> avisos;
};

struct Validacao {
  bool ok = false;
  std::vector<std::string> problemas;
  int registros = 0;
};

// Bytes do arquivo (Latin-1; a limpeza já deixa só ASCII). Confere antes e recusa com os erros.
std::string gerar(std::string_view layout, const CedenteRemessa& cedente,
                  const std::vector<TituloRemessa>& titulos,
                  const std::optional<MomentoLocal>& momento = std::nullopt);
std::string gerar_240(const CedenteRemessa& cedente, const std::vector<TituloRemessa>& titulos,
                      const MomentoLocal& momento);
std::string gerar_400(const CedenteRemessa& cedente, const std::vector<TituloRemessa>& titulos,
                      const MomentoLocal& momento);

// O que impede o arquivo (erros) e o que merece atenção (avisos), sem repetição, até 12 cada.
Conferencia conferir(const CedenteRemessa& cedente, const std::vector<TituloRemessa>& titulos,
                     std::string_view layout = "Cnab240");
// Releitura mecânica dos bytes gerados: tamanhos, tipos, sequências e totais dos trailers.
Validacao validar_arquivo(std::string_view conteudo);
// "CB" + DDMM + sequência com ao menos 2 dígitos + ".REM".
std::string nome_do_arquivo(const CedenteRemessa& cedente,
                            const std::optional<MomentoLocal>& momento = std::nullopt);
bool carrega_multa(std::string_view banco_codigo, std::string_view layout);
std::string codigo_movimento(std::string_view movimento, std::string_view layout);
// Juros em dinheiro por dia (campo do CNAB 400): valor × % ao mês ÷ 100 ÷ 30, em centavos.
Decimal juros_por_dia(const TituloRemessa& titulo);

namespace detail {
// "2" (CNPJ) quando o documento tem mais de 11 dígitos, senão "1" (CPF).
std::string tipo_inscricao(std::string_view documento);
// Código do banco só com dígitos, zeros à esquerda até 3.
std::string codigo_banco(std::string_view codigo);
// Encargo ou desconto presente no título (maior que zero).
inline bool tem(const std::optional<Decimal>& d) { return d && d->sinal() > 0; }
}  // namespace detail

}  // namespace quelta::cobranca
