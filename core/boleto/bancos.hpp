// Regras de cada banco suportado: como o nosso número sai do contador da conta de cobrança,
// qual dígito se imprime depois dele e como se monta o campo livre (posições 20-44 do código
// de barras). Tabela de dados (BANCOS) com uma função pequena por regra; sem banco de dados.
//
//   const Banco& b = obter("Itau");
//   Cedente c{.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = "109"};
//   std::string nn = b.nosso_numero(c, 1);              // "00000001"
//   std::string livre = b.campo_livre(c, nn);           // "1090000000160057123457000"
//
// Tudo é imutável e pode ser usado de qualquer thread. Falhas são BoletoError.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/boleto/nucleo.hpp"
#include "core/comum/valor.hpp"

namespace quelta::boleto {

// Dados bancários do emissor que o campo livre usa, espelhados da conta de cobrança.
struct Cedente {
  // Todos com valor padrão, para que inicializadores designados possam omitir campos.
  std::string banco{};           // chave do banco, como em BANCOS
  std::string agencia{};
  std::string conta{};
  std::string carteira{};
  std::string convenio{};        // Banco do Brasil
  std::string codigo_cedente{};  // código do beneficiário (Caixa, Sicoob)
  std::string modalidade = "01";  // Sicoob
};

// Dados bancários da conta de cobrança (colunas de `contas_cobranca`) que mudam de banco para
// banco. Cada Banco diz quais deles o seu boleto, o boleto impresso e os seus arquivos CNAB leem;
// o cadastro das contas esconde os outros quando o banco é escolhido.
inline constexpr std::array<std::string_view, 8> DADOS_BANCARIOS = {
    "agencia", "agencia_dv", "conta", "conta_dv", "carteira", "variacao_carteira", "convenio", "codigo_cedente"};

// Uma parte do campo livre numa leitura: rótulo e largura em dígitos.
struct ParteLeitura {
  std::string_view campo;
  int largura;
};

// Um modo de cortar o campo livre de um banco em partes (a conferência mostra cada leitura).
struct Leitura {
  std::string_view titulo;
  std::span<const ParteLeitura> partes;  // larguras somam 25
};

// Um banco suportado. As operações são ponteiros para as regras do banco; dv_nosso_numero é
// nulo quando o banco não imprime dígito depois do nosso número.
struct Banco {
  std::string_view chave;   // gravada no campo `banco` da conta de cobrança
  std::string_view codigo;  // código de compensação, 3 dígitos
  std::string_view nome;
  // Campo livre de 25 dígitos para o nosso número já formado (sem o dígito impresso).
  std::string (*campo_livre)(const Cedente& cedente, std::string_view nosso_numero);
  // Nosso número formado a partir do contador (sequencial) da conta de cobrança.
  std::string (*nosso_numero)(const Cedente& cedente, int64_t sequencial);
  // Dígito impresso depois do nosso número, ou nulo.
  std::string (*dv_nosso_numero)(const Cedente& cedente, std::string_view nosso_numero);
  std::string_view procedencia;     // que fontes independentes confirmam o layout
  bool conferido_com_boleto_real;   // layout conferido com boleto real de conta conhecida
  std::span<const std::string_view> layouts_remessa;  // o primeiro é o padrão
  std::span<const Leitura> leituras;                  // cortes do campo livre para conferência
  std::span<const std::string_view> dados_da_conta;   // dos DADOS_BANCARIOS, os que o banco lê
};

// Os cinco bancos, nesta ordem: Itau, BancoDoBrasil, Bradesco, Caixa, Sicoob.
extern const std::array<Banco, 5> BANCOS;

// O banco da chave (aparada); chave desconhecida lança BoletoError listando os disponíveis.
const Banco& obter(std::string_view chave);
// O banco do código de compensação ("341"), ou nulo quando não é um dos suportados.
const Banco* banco_por_codigo(std::string_view codigo);

// Um objeto por banco, na ordem da tabela: chave, codigo, nome, procedencia,
// conferido_com_boleto_real, layouts_remessa (lista).
Json suportados();

// Nosso número como se imprime: sozinho quando o banco não tem dígito, senão "nn-dv".
std::string nosso_numero_impresso(const Banco& banco, const Cedente& cedente,
                                  std::string_view nosso_numero);

}  // namespace quelta::boleto
