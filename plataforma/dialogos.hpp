// Partes das perguntas de arquivo que não dependem de janela: o destino de um arquivo salvo
// quando não há janela para perguntar (a pasta Downloads do usuário) e a escolha do caminho
// quando o diálogo nativo responde uma lista.
//
//   auto destino = quelta::plataforma::caminho_salvar_sem_janela("boletos.pdf");
//   // ~/Downloads/boletos.pdf, com a pasta Downloads criada se faltava
//
// Sem estado; pode ser chamado de qualquer thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelta::plataforma {

// Pasta pessoal do usuário: HOME (USERPROFILE no Windows); sem elas, a do cadastro do sistema.
std::filesystem::path pasta_pessoal();

// Caminho completo da sugestão dentro de <pasta pessoal>/Downloads, criando a pasta (e as que
// faltarem acima dela). Só o nome final da sugestão é usado, para que uma sugestão com pastas
// ou ".." não saia de Downloads. Falha ao criar a pasta: quelta::FalhaExternaError.
std::string caminho_salvar_sem_janela(const std::string& sugestao);

// Primeiro caminho não vazio de uma resposta de diálogo; ausente quando não há nenhum
// (o usuário cancelou).
std::optional<std::string> primeiro_caminho(const std::vector<std::string>& resposta);

}  // namespace quelta::plataforma
