// Gravação segura de um arquivo que o programa entrega ao usuário (exportações, PDFs, remessas):
// o arquivo antigo só é trocado pelo novo inteiro, nunca por meio arquivo.
//
//   auto gravado = arquivo::gravar(caminho, bytes, arquivo::SeExistir::Substituir);
//   auto sem_janela = arquivo::gravar(pasta / "lista.csv", bytes, arquivo::SeExistir::NovoNome);
//
// Qualquer thread. Falha: GravacaoArquivoError, com uma frase em português que começa por
// "Não foi possível gravar o arquivo: ".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/comum/erros.hpp"

namespace quelta {

class GravacaoArquivoError : public FalhaExternaError {
 public:
  using FalhaExternaError::FalhaExternaError;
};

}  // namespace quelta

namespace quelta::arquivo {

// O que fazer quando o destino já existe: trocá-lo (o usuário escolheu o nome num diálogo que já
// perguntou) ou gravar com outro nome ao lado, "nome (2).ext", "nome (3).ext" ..., sem nunca
// trocar o que existe (sem janela ninguém foi perguntado).
enum class SeExistir { Substituir, NovoNome };

struct Gravado {
  std::string caminho;  // o caminho pedido, ou o novo nome escolhido por SeExistir::NovoNome
  size_t tamanho = 0;
};

// Grava `bytes` em `caminho`. O destino precisa ser um arquivo comum ou um nome novo (pasta,
// dispositivo, fila ou soquete são recusados); um link simbólico é seguido e o arquivo para onde
// ele aponta é o trocado, com o link intacto. Escreve num temporário na pasta do destino, com o
// modo do arquivo que existia, faz fsync e só então renomeia; temporários nossos deixados por um
// processo que já morreu são apagados antes.
Gravado gravar(const std::string& caminho, std::string_view bytes, SeExistir se_existir);

// O arquivo inteiro em bytes; ausente quando não se pôde ler, com a frase do sistema em `erro`.
std::optional<std::string> ler(const std::string& caminho, std::string& erro);

// A frase em português do erro do sistema (errno), para as mensagens ao usuário.
std::string erro_do_sistema(int erro);

}  // namespace quelta::arquivo
